#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "RunProgram.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// narrix-say in a program folder of its own, with the tone voice and the test dictionaries.
class NarrixSayPlay : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path data = NARRIX_SERVICE_TEST_DIR;
        fs::create_directory(dir_.path() / "models");
        for (const char* file :
             {"cmudict.dict", "TavixPronunciations.dict", "models/en_US-hfc_male-medium.onnx.json",
              "models/en_US-hfc_male-medium.onnx"}) {
            fs::copy_file(data / file, dir_.path() / file);
        }
        fs::copy_file(NARRIX_SAY, say_);
        setenv("NARRIX_AUDIO", ("wav:" + wav_).c_str(), 1);
    }
    void TearDown() override { unsetenv("NARRIX_AUDIO"); }

    TempDir dir_;
    const std::string say_ = dir_.file("narrix-say");
    const std::string wav_ = dir_.file("played.wav");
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
    fs::remove(dir_.path() / "models/en_US-hfc_male-medium.onnx");
    const ProgramResult missing = RunProgram(say_, {"--play", "hello"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("TavixVocalizer: cannot load ONNX model.\n"), std::string::npos);

    const ProgramResult invalid = RunProgram(say_, {"--play", "caf\xe9"});
    EXPECT_EQ(invalid.status, 2);
    EXPECT_EQ(RunProgram(say_, {"--play"}).status, 2);
}

}  // namespace
