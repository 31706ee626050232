/*
 * Checks the WAV writer by reading its files back as bytes, header fields and 16-bit samples. A
 * file is made in one call, or as a stream that is begun, appended to and then finished or
 * abandoned; on a regular path the stream leaves the old content in place until it is finished.
 * Pipes, a device that refuses data and sizes past 32 bits cover the failures, whose messages are
 * compared whole. The last tests cover a generated tone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"
#include "WavFile.h"

namespace {

// The header takes 44 bytes and each mono sample 2, so three samples make 50. The size at offset 4
// leaves out the first 8 bytes, giving 42, and the byte rate is 16000 * 2 = 32000.
TEST(Wav, HeaderAndSamples) {
    TempDir dir;
    const std::string path = dir.file("three.wav");
    ASSERT_TRUE(TavixVocalizeWriteWAV(path, {0.5f, -0.5f, 0.0f}, 16000));
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(WavFile(bytes).U32(4), 42u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(WavFile(bytes).U32(16), 16u);
    EXPECT_EQ(WavFile(bytes).U16(20), 1);
    EXPECT_EQ(WavFile(bytes).U16(22), 1);
    EXPECT_EQ(WavFile(bytes).U32(24), 16000u);
    EXPECT_EQ(WavFile(bytes).U32(28), 32000u);
    EXPECT_EQ(WavFile(bytes).U16(32), 2);
    EXPECT_EQ(WavFile(bytes).U16(34), 16);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(WavFile(bytes).U32(40), 6u);
    // 0.5 * 32767 is 16383.5, and the fraction is cut off toward zero for both signs.
    EXPECT_EQ(WavFile(bytes).Samples(), (std::vector<int16_t>{16383, -16383, 0}));
}

// Values are limited to the range -1 to 1 before scaling, so the lowest sample is -32767, not
// -32768. 0.999 gives 32734.2, cut to 32734. NaN has to be turned into 0 separately, since
// converting it to an integer is undefined.
TEST(Wav, ConversionClampsAndTruncates) {
    TempDir dir;
    const std::string path = dir.file("clamp.wav");
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(TavixVocalizeWriteWAV(
        path, {2.0f, -2.0f, 0.999f, -0.999f, 1.0f, -1.0f, 1.5f, -1.5f, inf, -inf, std::nanf("")},
        8000));
    EXPECT_EQ(WavFile::Read(path).Samples(),
              (std::vector<int16_t>{32767, -32767, 32734, -32734, 32767, -32767, 32767, -32767,
                                    32767, -32767, 0}));
}

TEST(Wav, EmptySequenceWritesTheHeaderOnly) {
    TempDir dir;
    const std::string path = dir.file("empty.wav");
    ASSERT_TRUE(TavixVocalizeWriteWAV(path, {}, 22050));
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(WavFile(bytes).U32(4), 36u);
    EXPECT_EQ(WavFile(bytes).U32(40), 0u);
}

TEST(Wav, ReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.write("old.wav", std::string(1000, 'x'));
    ASSERT_TRUE(TavixVocalizeWriteWAV(path, {0.0f}, 8000));
    // 44 + 2 bytes: no tail of the longer old file is left.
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

// Pieces written one after another make the same file as all samples at once; the file takes
// the path's place only when finished.
TEST(Wav, PiecesMakeTheSameFileAsOneWrite) {
    TempDir dir;
    const std::vector<float> first = {0.5f, -0.5f}, second = {0.25f}, third = {};
    ASSERT_TRUE(TavixVocalizeWriteWAV(dir.file("whole.wav"), {0.5f, -0.5f, 0.25f}, 16000));
    const std::string path = dir.write("pieces.wav", "an older file");
    TavixVocalizeWAVStream wav;
    ASSERT_TRUE(TavixVocalizeBeginWAV(wav, path, 16000));
    // The empty third piece must be accepted and add nothing.
    for (const std::vector<float>* piece : {&first, &second, &third}) {
        ASSERT_TRUE(TavixVocalizeAppendWAV(wav, *piece));
        EXPECT_EQ(ReadFileBytes(path), "an older file");
    }
    ASSERT_TRUE(TavixVocalizeFinishWAV(wav));
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(dir.file("whole.wav")));
    EXPECT_TRUE(WavFile::Read(path).IsCanonicalMono16());
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(Wav, AnAbandonedFileLeavesWhatWasThere) {
    TempDir dir;
    const std::string path = dir.write("old.wav", "an older file");
    TavixVocalizeWAVStream wav;
    ASSERT_TRUE(TavixVocalizeBeginWAV(wav, path, 8000));
    ASSERT_TRUE(TavixVocalizeAppendWAV(wav, std::vector<float>(1000)));
    TavixVocalizeAbandonWAV(wav);
    // A second call on a stream already abandoned must do no harm, and the same object can begin a
    // new file afterwards.
    TavixVocalizeAbandonWAV(wav);
    EXPECT_EQ(ReadFileBytes(path), "an older file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    const std::string fresh = dir.file("fresh.wav");
    ASSERT_TRUE(TavixVocalizeBeginWAV(wav, fresh, 8000));
    TavixVocalizeAbandonWAV(wav);
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// The 32-bit sizes reach 4 GB: a file that would pass it is refused before anything is written.
// What cannot seek back (a pipe) takes a header for the number of samples declared at its
// beginning or, without one, the streamed sizes; a declared number that was not kept cannot be
// corrected there.
TEST(Wav, SizesThatDoNotFitAndFilesThatCannotSeek) {
    TempDir dir;
    StreamCapture capture;
    TavixVocalizeWAVStream wav;
    const std::string huge = dir.file("huge.wav");
    // 2^31 samples of 2 bytes are 4,294,967,296 bytes, one more than a 32-bit size can hold, even
    // without the header.
    EXPECT_FALSE(TavixVocalizeBeginWAV(wav, huge, 8000, std::size_t{1} << 31));
    EXPECT_FALSE(std::filesystem::exists(huge));
    EXPECT_EQ(capture.err(), "TavixVocalizer: WAV file would pass 4 GB: " + huge + "\n");

    capture.clear();
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string read_back;
    // Opening a pipe for writing normally waits for a reader, so the thread starts first. It reads
    // until the writing end is closed, so the finish must come before the join, and `read_back`
    // may be used only after it. The checks are EXPECT because ASSERT cannot return from a lambda
    // with a bool result, and leaving early would destroy a running thread.
    const auto through_the_pipe = [&](std::optional<std::size_t> declared,
                                      const std::vector<std::vector<float>>& pieces) {
        std::thread reader([&] { read_back = ReadFileBytes(pipe); });
        const bool begun = TavixVocalizeBeginWAV(wav, pipe, 8000, declared);
        EXPECT_TRUE(begun);
        EXPECT_FALSE(wav.seekable);
        for (const std::vector<float>& piece : pieces) {
            EXPECT_TRUE(TavixVocalizeAppendWAV(wav, piece));
        }
        const bool finished = TavixVocalizeFinishWAV(wav);
        reader.join();
        return finished;
    };
    EXPECT_TRUE(through_the_pipe(2, {{0.5f, -0.5f}}));
    EXPECT_TRUE(WavFile(read_back).IsCanonicalMono16());
    EXPECT_EQ(WavFile(read_back).Samples(), (std::vector<int16_t>{16383, -16383}));

    EXPECT_TRUE(through_the_pipe(std::nullopt, {{0.5f}, {}, {-0.5f, 0.25f}}));
    const WavFile streamed(read_back);
    EXPECT_EQ(streamed.riff_size(), 0xFFFFFFFFu);
    EXPECT_EQ(streamed.data_size(), 0xFFFFFFFFu);
    EXPECT_EQ(streamed.sample_rate(), 8000u);
    EXPECT_EQ(streamed.Samples(), (std::vector<int16_t>{16383, -16383, 8191}));
    EXPECT_EQ(capture.err(), "");

    // Two samples are declared and one is written. The header has already gone through the pipe,
    // so the finish reports the failure.
    EXPECT_FALSE(through_the_pipe(2, {{0.5f}}));
    EXPECT_EQ(capture.err(),
              "TavixVocalizer: the WAV header's length cannot be corrected: " + pipe + "\n");
}

TEST(Wav, TestTone) {
    TempDir dir;
    const std::string path = dir.file("tone.wav");
    ASSERT_TRUE(TavixVocalizeWriteRegressionWAV(path, 8000));
    const std::string bytes = ReadFileBytes(path);
    // One second at 8000 samples: 44 + 8000 * 2 bytes.
    ASSERT_EQ(bytes.size(), 16044u);
    EXPECT_EQ(WavFile(bytes).U32(24), 8000u);
    const std::vector<int16_t> samples = WavFile(bytes).Samples();
    ASSERT_EQ(samples.size(), 8000u);
    EXPECT_EQ(samples[0], 0);
    // The amplitude is 0.1, and 0.1 * 32767 = 3276.7 is cut to 3276.
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 3276);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -3276);
    // 440 cycles in the second: count the rising zero crossings.
    int rising = 0;
    // A run such as -5, 0, 7 counts once, at the 0. The tone starts at 0 with no negative sample
    // before it, so the first cycle's rise is not counted; the tolerance of 1 allows for that.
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
    // A rate of 0 gives no samples, so the header stands alone and no message is written; a
    // negative rate is refused before a file appears.
    ASSERT_TRUE(TavixVocalizeWriteRegressionWAV(dir.file("zero.wav"), 0));
    EXPECT_EQ(ReadFileBytes(dir.file("zero.wav")).size(), 44u);
    EXPECT_FALSE(TavixVocalizeWriteRegressionWAV(dir.file("negative.wav"), -8000));
    EXPECT_FALSE(std::filesystem::exists(dir.file("negative.wav")));
    EXPECT_EQ(capture.err(), "TavixVocalizer: invalid sample rate for the test tone: -8000\n");
}

}  // namespace
