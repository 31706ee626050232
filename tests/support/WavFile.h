// Reads back a WAV file as the engine and the layer write it: the canonical 44-byte header of
// 16-bit PCM, then the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct WavFile {
    std::string bytes;  // the whole file

    explicit WavFile(std::string file_bytes) : bytes(std::move(file_bytes)) {}
    static WavFile Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return WavFile(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    // Little-endian fields at a byte offset.
    uint32_t U32(std::size_t at) const {
        return static_cast<uint32_t>(Byte(at)) | static_cast<uint32_t>(Byte(at + 1)) << 8 |
               static_cast<uint32_t>(Byte(at + 2)) << 16 |
               static_cast<uint32_t>(Byte(at + 3)) << 24;
    }
    uint16_t U16(std::size_t at) const {
        return static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8);
    }

    // The header's fields.
    uint32_t riff_size() const { return U32(4); }
    uint16_t channels() const { return U16(22); }
    uint32_t sample_rate() const { return U32(24); }
    uint32_t byte_rate() const { return U32(28); }
    uint16_t bits_per_sample() const { return U16(34); }
    uint32_t data_size() const { return U32(40); }

    // A canonical 16-bit mono PCM file whose sizes agree with its length.
    bool IsCanonicalMono16() const {
        return bytes.size() >= 44 && bytes.compare(0, 4, "RIFF") == 0 &&
               bytes.compare(8, 8, "WAVEfmt ") == 0 && U32(16) == 16 && U16(20) == 1 &&
               channels() == 1 && bits_per_sample() == 16 && U16(32) == 2 &&
               byte_rate() == 2 * sample_rate() && bytes.compare(36, 4, "data") == 0 &&
               data_size() == bytes.size() - 44 && riff_size() == bytes.size() - 8;
    }

    std::size_t sample_count() const { return bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2; }
    std::vector<int16_t> Samples() const {
        std::vector<int16_t> samples;
        for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
            samples.push_back(static_cast<int16_t>(U16(at)));
        }
        return samples;
    }

private:
    unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(bytes.at(at)); }
};
