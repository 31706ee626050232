#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunProgram.h"
#include "TempDir.h"

namespace {

const std::string kSay = NARRIX_SAY;

TEST(NarrixSay, WritesTheTestTone) {
    TempDir dir;
    const ProgramResult r = RunProgram(kSay, {"--test-tone", dir.file("tone.wav"), "--rate", "8000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.file("tone.wav")).size(), 16044u);
}

TEST(NarrixSay, ExitStatus) {
    TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"--bogus"}, 2},
        {{"--test-tone"}, 2},
        {{"--test-tone", dir.file("x.wav"), "--rate", "fast"}, 2},
        {{"--test-tone", dir.file("no/such/dir.wav")}, 1},
        {{"--test-tone", dir.file("negative.wav"), "--rate", "-1"}, 1},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunProgram(kSay, c.arguments);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.arguments) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("negative.wav")));
}

}  // namespace
