// WAV writer: 16-bit mono PCM behind the canonical 44-byte RIFF header.
#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <system_error>

#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

namespace {

// The most samples whose sizes the 32-bit fields hold: the chunk size is 36 + 2 per sample.
constexpr uint64_t kTavixMostSamples = (uint64_t{UINT32_MAX} - 36) / 2;

// Samples converted and written at a time.
constexpr std::size_t kTavixBlockSamples = std::size_t{1} << 15;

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

bool TavixTooLarge(const std::string& path) {
    return TavixReportFailure("WAV file would pass 4 GB: ", path);
}

// A name beside the path that no other writer uses.
std::string TavixTemporaryName(const std::string& path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::string name = path + ".";
    for (int k = 0; k < 4; ++k) {
        const unsigned value = random();
        for (int shift = 0; shift < 32; shift += 4) name.push_back(kHex[(value >> shift) & 0xF]);
    }
    return name + ".part";
}

}  // namespace

bool TavixVocalizeOpenWAV(TavixVocalizeWAVStream& wav, const std::string& path) {
    TavixVocalizeAbandonWAV(wav);
    wav.path = path;
    wav.target = path;
    wav.samples = 0;
    wav.declared.reset();
    wav.seekable = false;

    const std::filesystem::path system_path = TavixPathFromUTF8(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(system_path, error);
    const bool absent = status.type() == std::filesystem::file_type::not_found;
    if (absent || std::filesystem::is_regular_file(status)) {
        // A file that could not be written in place is not replaced either.
        if (!absent && !std::ofstream(system_path, std::ios::binary | std::ios::app)) {
            return TavixReportFailure("unable to create WAV file: ", path);
        }
        wav.target = TavixTemporaryName(path);
        wav.seekable = true;
    } else {
        // Written in place: what the name leads to decides (a link to a regular file, a disk
        // seeks; a pipe, a terminal or another device does not).
        const std::filesystem::file_status leads_to = std::filesystem::status(system_path, error);
        wav.seekable =
            std::filesystem::is_regular_file(leads_to) || std::filesystem::is_block_file(leads_to);
    }
    wav.file.open(TavixPathFromUTF8(wav.target), std::ios::binary | std::ios::trunc);
    if (!wav.file) {
        wav.target.clear();
        return TavixReportFailure("unable to create WAV file: ", path);
    }
    return true;
}

bool TavixVocalizeWriteWAVHeader(TavixVocalizeWAVStream& wav, int32_t sample_rate,
                                 std::optional<std::size_t> declared_samples) {
    if (!wav.file.is_open()) return TavixReportFailure("unable to write WAV file: ", wav.path);
    if (declared_samples && *declared_samples > kTavixMostSamples) return TavixTooLarge(wav.path);
    if (declared_samples) wav.declared = *declared_samples;
    // Sizes to be filled in at the finish are written as those of no samples meanwhile.
    const bool streamed = !declared_samples && !wav.seekable;
    const uint32_t data_size = streamed ? kTavixVocalizeStreamedWAVSize
                                        : static_cast<uint32_t>(declared_samples.value_or(0) * 2);
    const uint32_t rate = static_cast<uint32_t>(sample_rate);
    wav.file.write("RIFF", 4);
    TavixVocalizeWrite32(wav.file, streamed ? kTavixVocalizeStreamedWAVSize : 36u + data_size);
    wav.file.write("WAVE", 4);
    wav.file.write("fmt ", 4);
    TavixVocalizeWrite32(wav.file, 16);
    TavixVocalizeWrite16(wav.file, 1);  // PCM
    TavixVocalizeWrite16(wav.file, 1);  // mono
    TavixVocalizeWrite32(wav.file, rate);
    TavixVocalizeWrite32(wav.file, rate * 2u);
    TavixVocalizeWrite16(wav.file, 2);   // block alignment
    TavixVocalizeWrite16(wav.file, 16);  // bits per sample
    wav.file.write("data", 4);
    TavixVocalizeWrite32(wav.file, data_size);
    return true;
}

bool TavixVocalizeBeginWAV(TavixVocalizeWAVStream& wav, const std::string& path,
                           int32_t sample_rate, std::optional<std::size_t> declared_samples) {
    if (declared_samples && *declared_samples > kTavixMostSamples) return TavixTooLarge(path);
    return TavixVocalizeOpenWAV(wav, path) &&
           TavixVocalizeWriteWAVHeader(wav, sample_rate, declared_samples);
}

bool TavixVocalizeAppendWAV(TavixVocalizeWAVStream& wav, const std::vector<float>& samples) {
    if (!wav.file.is_open()) return TavixReportFailure("unable to write WAV file: ", wav.path);
    // A streamed header gives no sizes, so no size limits the stream.
    const bool sized = wav.declared || wav.seekable;
    if (sized && samples.size() > kTavixMostSamples - wav.samples) return TavixTooLarge(wav.path);
    char pcm[2 * kTavixBlockSamples];
    for (std::size_t first = 0; first < samples.size() && wav.file; first += kTavixBlockSamples) {
        const std::size_t count = std::min(kTavixBlockSamples, samples.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            const uint16_t value = static_cast<uint16_t>(TavixSampleToPCM16(samples[first + i]));
            pcm[2 * i] = static_cast<char>(value & 0xFF);
            pcm[2 * i + 1] = static_cast<char>(value >> 8);
        }
        wav.file.write(pcm, static_cast<std::streamsize>(2 * count));
    }
    // Out at once: a reader of a pipe hears the piece while the next is made.
    wav.file.flush();
    // A full disk or a failing device must not pass for a written file.
    if (!wav.file) return TavixReportFailure("unable to write WAV file: ", wav.path);
    wav.samples += samples.size();
    return true;
}

bool TavixVocalizeFinishWAV(TavixVocalizeWAVStream& wav) {
    if (!wav.file.is_open() || !wav.file) {
        TavixVocalizeAbandonWAV(wav);
        return TavixReportFailure("unable to write WAV file: ", wav.path);
    }
    const bool streamed = !wav.declared && !wav.seekable;
    if (!streamed && wav.samples != wav.declared.value_or(0)) {
        if (!wav.seekable) {
            TavixVocalizeAbandonWAV(wav);
            return TavixReportFailure("the WAV header's length cannot be corrected: ", wav.path);
        }
        const uint32_t data_size = static_cast<uint32_t>(wav.samples * 2);
        wav.file.seekp(4);
        TavixVocalizeWrite32(wav.file, 36u + data_size);
        wav.file.seekp(40);
        TavixVocalizeWrite32(wav.file, data_size);
    }
    wav.file.close();
    bool written = !wav.file.fail();
    if (written && wav.target != wav.path) {
        std::error_code error;
        std::filesystem::rename(TavixPathFromUTF8(wav.target), TavixPathFromUTF8(wav.path), error);
        written = !error;
    }
    if (!written) {
        TavixVocalizeAbandonWAV(wav);
        return TavixReportFailure("unable to write WAV file: ", wav.path);
    }
    wav.target.clear();
    return true;
}

void TavixVocalizeAbandonWAV(TavixVocalizeWAVStream& wav) {
    if (wav.file.is_open()) wav.file.close();
    wav.file.clear();
    if (!wav.target.empty() && wav.target != wav.path) {
        std::error_code ignored;
        std::filesystem::remove(TavixPathFromUTF8(wav.target), ignored);
    }
    wav.target.clear();
}

bool TavixVocalizeWriteWAV(const std::string& path, const std::vector<float>& samples,
                           int32_t sample_rate) {
    TavixVocalizeWAVStream wav;
    if (!TavixVocalizeBeginWAV(wav, path, sample_rate, samples.size())) return false;
    if (!TavixVocalizeAppendWAV(wav, samples)) {
        TavixVocalizeAbandonWAV(wav);
        return false;
    }
    return TavixVocalizeFinishWAV(wav);
}

bool TavixVocalizeWriteRegressionWAV(const std::string& path, int32_t sample_rate) {
    if (sample_rate < 0) {
        return TavixReportFailure("invalid sample rate for the test tone: ", sample_rate);
    }
    constexpr double kTwoPi440 = 2764.601535159018;
    std::vector<float> tone(static_cast<std::size_t>(sample_rate));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<float>(
            0.1 * std::sin(static_cast<double>(i) / static_cast<double>(sample_rate) * kTwoPi440));
    }
    return TavixVocalizeWriteWAV(path, tone, sample_rate);
}
