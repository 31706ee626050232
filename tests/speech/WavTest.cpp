#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"

namespace {

uint32_t U32(const std::string& bytes, std::size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}
uint16_t U16(const std::string& bytes, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}
std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> samples;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        samples.push_back(static_cast<int16_t>(U16(bytes, at)));
    }
    return samples;
}

TEST(Wav, HeaderAndSamples) {
    TempDir dir;
    const std::string path = dir.file("three.wav");
    ASSERT_TRUE(TavixVocalizeWriteWAV(path, {0.5f, -0.5f, 0.0f}, 16000));
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(bytes, 4), 42u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(bytes, 16), 16u);
    EXPECT_EQ(U16(bytes, 20), 1);
    EXPECT_EQ(U16(bytes, 22), 1);
    EXPECT_EQ(U32(bytes, 24), 16000u);
    EXPECT_EQ(U32(bytes, 28), 32000u);
    EXPECT_EQ(U16(bytes, 32), 2);
    EXPECT_EQ(U16(bytes, 34), 16);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(U32(bytes, 40), 6u);
    EXPECT_EQ(Samples(bytes), (std::vector<int16_t>{16383, -16383, 0}));
}

TEST(Wav, ConversionClampsAndTruncates) {
    TempDir dir;
    const std::string path = dir.file("clamp.wav");
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(TavixVocalizeWriteWAV(
        path, {2.0f, -2.0f, 0.999f, -0.999f, 1.0f, -1.0f, 1.5f, -1.5f, inf, -inf, std::nanf("")},
        8000));
    EXPECT_EQ(Samples(ReadFileBytes(path)),
              (std::vector<int16_t>{32767, -32767, 32734, -32734, 32767, -32767, 32767, -32767,
                                    32767, -32767, 0}));
}

TEST(Wav, EmptySequenceWritesTheHeaderOnly) {
    TempDir dir;
    const std::string path = dir.file("empty.wav");
    ASSERT_TRUE(TavixVocalizeWriteWAV(path, {}, 22050));
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(U32(bytes, 4), 36u);
    EXPECT_EQ(U32(bytes, 40), 0u);
}

TEST(Wav, ReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.write("old.wav", std::string(1000, 'x'));
    ASSERT_TRUE(TavixVocalizeWriteWAV(path, {0.0f}, 8000));
    EXPECT_EQ(ReadFileBytes(path).size(), 46u);
}

TEST(Wav, UnwritablePaths) {
    TempDir dir;
    const std::string missing_dir = dir.file("no/such/dir.wav");
    StreamCapture capture;
    EXPECT_FALSE(TavixVocalizeWriteWAV(missing_dir, {0.0f}, 8000));
    EXPECT_FALSE(std::filesystem::exists(missing_dir));
    // A device that takes no data: the failure is reported, not passed off as a written file.
    EXPECT_FALSE(TavixVocalizeWriteWAV("/dev/full", std::vector<float>(100000), 8000));
    EXPECT_EQ(capture.err(), "TavixVocalizer: unable to create WAV file: " + missing_dir + "\n" +
                                 "TavixVocalizer: unable to write WAV file: /dev/full\n");
}

TEST(Wav, TestTone) {
    TempDir dir;
    const std::string path = dir.file("tone.wav");
    ASSERT_TRUE(TavixVocalizeWriteRegressionWAV(path, 8000));
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 16044u);
    EXPECT_EQ(U32(bytes, 24), 8000u);
    const std::vector<int16_t> samples = Samples(bytes);
    ASSERT_EQ(samples.size(), 8000u);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 3276);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -3276);
    // 440 cycles in the second: count the rising zero crossings.
    int rising = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        rising += samples[i - 1] < 0 && samples[i] >= 0;
    EXPECT_NEAR(rising, 440, 1);
    // Sample 1 as the formula gives it.
    EXPECT_EQ(samples[1],
              static_cast<int16_t>(
                  static_cast<float>(0.1 * std::sin(1.0 / 8000 * 2764.601535159018)) * 32767.0f));
}

TEST(Wav, TestToneRates) {
    TempDir dir;
    StreamCapture capture;
    ASSERT_TRUE(TavixVocalizeWriteRegressionWAV(dir.file("zero.wav"), 0));
    EXPECT_EQ(ReadFileBytes(dir.file("zero.wav")).size(), 44u);
    EXPECT_FALSE(TavixVocalizeWriteRegressionWAV(dir.file("negative.wav"), -8000));
    EXPECT_FALSE(std::filesystem::exists(dir.file("negative.wav")));
    EXPECT_EQ(capture.err(), "TavixVocalizer: invalid sample rate for the test tone: -8000\n");
}

}  // namespace
