#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>

#include "ProgramFolder.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "WavFile.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// narrix-say in a program folder of its own, with the tone voice and the test dictionaries.
class NarrixSayPlay : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.CopyFrom(NARRIX_SERVICE_TEST_DIR);
        setenv("NARRIX_AUDIO", ("wav:" + wav_).c_str(), 1);
    }
    void TearDown() override { unsetenv("NARRIX_AUDIO"); }

    ProgramFolder folder_;
    const std::string say_ = folder_.AddProgram(NARRIX_SAY);
    const std::string wav_ = folder_.file("played.wav");
};

TEST_F(NarrixSayPlay, SpeaksTheWholeTextOnTheDevice) {
    const ProgramResult r = RunProgram(say_, {"--play", "--verbose", "hello world"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch generated;
    ASSERT_TRUE(std::regex_search(r.out, generated, std::regex("ONNX generated ([0-9]+) audio")));
    const std::size_t samples = std::stoul(generated[1]);
    EXPECT_GT(samples, 0u);
    EXPECT_EQ(ReadFileBytes(wav_).size(), 44 + 2 * samples);  // every sample was played
}

TEST_F(NarrixSayPlay, FailuresEndItWithTheEnginesMessage) {
    fs::remove(folder_.path() / "models/en_US-hfc_male-medium.onnx");
    const ProgramResult missing = RunProgram(say_, {"--play", "hello"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("TavixVocalizer: cannot load ONNX model.\n"), std::string::npos);

    const ProgramResult invalid = RunProgram(say_, {"--play", "caf\xe9"});
    EXPECT_EQ(invalid.status, 2);
    EXPECT_EQ(RunProgram(say_, {"--play"}).status, 2);
}

// A text longer than the desktop program's buffer is queued piece by piece and played whole:
// the device gets the very samples the same text makes in a WAV file. (The echo voice makes
// few samples; at the highest rate a device takes, they play in a moment.)
TEST_F(NarrixSayPlay, SpeaksALongTextInPieces) {
    const fs::path configuration = folder_.path() / "models/en_US-hfc_male-medium.onnx.json";
    fs::copy_file(std::string(NARRIX_TEST_MODELS) + "/echo.onnx",
                  folder_.path() / "models/en_US-hfc_male-medium.onnx",
                  fs::copy_options::overwrite_existing);
    const std::string echo = ReadFileBytes(std::string(NARRIX_TEST_MODELS) + "/echo.onnx.json");
    std::ofstream(configuration, std::ios::trunc) << std::regex_replace(
        echo, std::regex("\"sample_rate\": [0-9]+"), "\"sample_rate\": 768000");
    std::string text;
    for (int k = 0; text.size() < 100000; ++k) {
        text += k % 8 == 7 ? "Hello world.\n\n" : "Hello world, this is a test. ";
    }
    ASSERT_GT(text.size(), 65535u);
    const ProgramResult played = RunProgram(say_, {"--play"}, text, seconds(120));
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "");
    const std::string written = folder_.file("written.wav");
    ASSERT_EQ(RunProgram(say_, {"-o", written}, text).status, 0);
    const std::vector<int16_t> samples = WavFile::Read(written).Samples();
    EXPECT_GT(samples.size(), text.size());
    EXPECT_TRUE(WavFile::Read(wav_).Samples() == samples);
}

// The voice's stored sound cut short while a long text plays through the speech service: the
// piece that meets the cut fails with the engine's one line and the tool ends normally. (The
// stored voice at the highest rate plays each piece in a few seconds; the cut comes once the
// first has played.)
TEST_F(NarrixSayPlay, AStoredSoundCutShortWhileALongTextPlaysEndsItWithTheEnginesLine) {
    const std::string model = folder_.file("models/en_US-hfc_male-medium.onnx");
    const std::string stored =
        std::string(NARRIX_TEST_MODELS) + "/stored/en_US-hfc_male-medium.onnx";
    fs::copy_file(stored, model, fs::copy_options::overwrite_existing);
    fs::copy_file(stored + ".data", model + ".data");
    std::ofstream(model + ".json", std::ios::trunc)
        << std::regex_replace(ReadFileBytes(stored + ".json"),
                              std::regex("\"sample_rate\": [0-9]+"), "\"sample_rate\": 768000");
    std::string text;
    while (text.size() < 70000) text += "Hello world, this is a test. ";
    std::future<ProgramResult> run = std::async(
        std::launch::async, [&] { return RunProgram(say_, {"--play"}, text, seconds(300)); });
    while (!fs::exists(wav_) &&
           run.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    ASSERT_TRUE(fs::exists(wav_)) << "nothing was played before the cut";
    fs::resize_file(model + ".data", 0);
    const ProgramResult r = run.get();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    // The piece queued behind the one that failed may have been taken before the stop: it fails
    // the same way.
    const std::string line =
        "TavixVocalizer: the voice's stored sound was cut short: " + model + ".data\n";
    ASSERT_FALSE(r.err.empty());
    EXPECT_TRUE(r.err == line || r.err == line + line) << r.err;
}

// The worker cannot start and says nothing on the error stream: the tool still ends, with a
// message of its own.
TEST(NarrixSayPlayStart, AProgramFolderWithoutAUnicodeNameEndsWithAMessage) {
    ProgramFolder folder("program-\xff");
    folder.CopyFrom(NARRIX_SERVICE_TEST_DIR);
    const std::string say = folder.AddProgram(NARRIX_SAY);
    setenv("NARRIX_AUDIO", "null", 1);
    const ProgramResult r = RunProgram(say, {"--play", "hello"}, {}, seconds(60));
    unsetenv("NARRIX_AUDIO");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("narrix-say: cannot find the program's folder"), std::string::npos)
        << r.err;
}

TEST_F(NarrixSayPlay, ADictionaryThatIsAFolderEndsWithTheLoadersMessage) {
    const fs::path dictionary = folder_.path() / "cmudict.dict";
    fs::remove(dictionary);
    fs::create_directory(dictionary);
    const ProgramResult r = RunProgram(say_, {"--play", "hello"}, {}, seconds(60));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TavixVocalizer: unable to open pronunciation file: " + dictionary.string() +
                         "\nTavixVocalizer: cannot load general pronunciation dictionary.\n");
}

}  // namespace
