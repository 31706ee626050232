// Helpers shared by the engine's stages; not part of the engine's interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The one float-to-16-bit rule of playback and the WAV writer: above 1.0 gives 32767, below
// -1.0 gives -32767, anything else is scaled in single precision and truncated toward zero.
// A NaN sample (which no cast may take) gives silence.
inline int16_t TavixSampleToPCM16(float x) {
    if (x > 1.0f) return 32767;
    if (x < -1.0f) return -32767;
    if (x != x) return 0;
    return static_cast<int16_t>(x * 32767.0f);
}

// A UTF-8 byte string as a path of the system. Where paths are wide (Windows), valid UTF-8 is
// decoded and every byte of an invalid sequence becomes one wide character by itself, which is
// exact for ASCII; elsewhere the bytes are the path.
inline std::filesystem::path TavixPathFromUTF8(const std::string& utf8) {
#ifdef _WIN32
    std::wstring wide;
    wide.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07;
        }
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            wide.push_back(static_cast<wchar_t>(lead));
            ++i;
        } else if (code >= 0x10000) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            i += length;
        } else {
            wide.push_back(static_cast<wchar_t>(code));
            i += length;
        }
    }
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(utf8);
#endif
}
