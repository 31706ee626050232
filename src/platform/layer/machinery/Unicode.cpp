// Conversion between UTF-16 and UTF-8, strict or with U+FFFD for what is ill-formed.
#include "Internal.h"

namespace {

using NarrixLayer::AppendUTF8;

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUTF16(char32_t code, std::u16string& out) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
}

// Range of the second byte of a sequence, by lead byte; the later ones are always 80 to BF.
struct LeadByte {
    int length;  // 0 for a byte that cannot begin a sequence
    unsigned char second_low, second_high;
};

LeadByte ClassifyLead(unsigned char lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};  // no encoded surrogates
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

}  // namespace

namespace NarrixLayer {

bool EncodeUTF8(std::u16string_view in, bool strict, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t unit = in[i];
        if (IsHighSurrogate(unit) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
            AppendUTF8(0x10000 + ((unit - 0xD800) << 10) + (in[i + 1] - 0xDC00), out);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            if (strict) return false;
            AppendUTF8(kReplacement, out);
        } else {
            AppendUTF8(unit, out);
        }
    }
    return true;
}

bool DecodeUTF8(std::string_view in, bool strict, std::u16string& out) {
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        const LeadByte kind = ClassifyLead(lead);
        if (kind.length == 1) {
            out.push_back(lead);
            ++i;
            continue;
        }
        char32_t code = lead & (0x7F >> kind.length);
        std::size_t taken = 1;
        bool complete = kind.length > 0;
        for (int k = 1; complete && k < kind.length; ++k) {
            if (i + taken >= in.size()) {
                complete = false;
                break;
            }
            const unsigned char next = static_cast<unsigned char>(in[i + taken]);
            const unsigned char low = k == 1 ? kind.second_low : 0x80;
            const unsigned char high = k == 1 ? kind.second_high : 0xBF;
            if (next < low || next > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
            ++taken;
        }
        if (!complete) {
            if (strict) return false;
            out.push_back(static_cast<char16_t>(kReplacement));
        } else {
            AppendUTF16(code, out);
        }
        i += taken;
    }
    return true;
}

void AppendUTF8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string ToUTF8Lossy(std::u16string_view text) {
    std::string out;
    EncodeUTF8(text, false, out);
    return out;
}

std::optional<std::u16string> FromUTF8(std::string_view text) {
    std::u16string out;
    if (!DecodeUTF8(text, true, out)) return std::nullopt;
    return out;
}

std::u16string FromUTF8Lossy(std::string_view text) {
    std::u16string out;
    DecodeUTF8(text, false, out);
    return out;
}

}  // namespace NarrixLayer
