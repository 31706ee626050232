// WAV writer: 16-bit mono PCM behind the canonical 44-byte RIFF header.
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>

#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

namespace {

void TavixVocalizeWrite32(std::ostream& file, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF),
                           static_cast<char>((value >> 24) & 0xFF)};
    file.write(bytes, 4);
}

void TavixVocalizeWrite16(std::ostream& file, uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    file.write(bytes, 2);
}

}  // namespace

bool TavixVocalizeWriteWAV(const std::string& path, const std::vector<float>& samples,
                           int32_t sample_rate) {
    std::ofstream file(TavixPathFromUTF8(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        std::cerr << "TavixVocalizer: unable to create WAV file: " << path << std::endl;
        return false;
    }
    const uint32_t rate = static_cast<uint32_t>(sample_rate);
    const uint32_t data_size = static_cast<uint32_t>(samples.size()) * 2u;
    file.write("RIFF", 4);
    TavixVocalizeWrite32(file, 36u + data_size);
    file.write("WAVE", 4);
    file.write("fmt ", 4);
    TavixVocalizeWrite32(file, 16);
    TavixVocalizeWrite16(file, 1);  // PCM
    TavixVocalizeWrite16(file, 1);  // mono
    TavixVocalizeWrite32(file, rate);
    TavixVocalizeWrite32(file, rate * 2u);
    TavixVocalizeWrite16(file, 2);   // block alignment
    TavixVocalizeWrite16(file, 16);  // bits per sample
    file.write("data", 4);
    TavixVocalizeWrite32(file, data_size);

    std::vector<char> pcm(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const uint16_t value = static_cast<uint16_t>(TavixSampleToPCM16(samples[i]));
        pcm[2 * i] = static_cast<char>(value & 0xFF);
        pcm[2 * i + 1] = static_cast<char>(value >> 8);
    }
    file.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
    file.close();
    // A full disk or a failing device must not pass for a written file.
    if (!file) {
        std::cerr << "TavixVocalizer: unable to write WAV file: " << path << std::endl;
        return false;
    }
    return true;
}

bool TavixVocalizeWriteRegressionWAV(const std::string& path, int32_t sample_rate) {
    if (sample_rate < 0) {
        std::cerr << "TavixVocalizer: invalid sample rate for the test tone: " << sample_rate
                  << std::endl;
        return false;
    }
    constexpr double kTwoPi440 = 2764.601535159018;
    std::vector<float> tone(static_cast<std::size_t>(sample_rate));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<float>(
            0.1 * std::sin(static_cast<double>(i) / static_cast<double>(sample_rate) * kTwoPi440));
    }
    return TavixVocalizeWriteWAV(path, tone, sample_rate);
}
