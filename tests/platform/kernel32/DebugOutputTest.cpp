/*
 * Exercises the capture, hold and sink sides of OutputDebugStringW. The first two tests work
 * inside one process: a capture is started, messages are written, and the list is read back as
 * UTF-8, with the second test also freezing a writer thread in the middle of a message. The last
 * test runs this same executable as a child, which a static initializer turns into a small program
 * that writes two messages and exits. The environment variables set by the parent therefore decide
 * both what the child does and where its output goes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "RunProgram.h"
#include "TempDir.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

using NarrixTest::milliseconds;

constexpr milliseconds kSafety{10000};

TEST(DebugOutput, CaptureKeepsEveryMessageExactlyAsPassed) {
    NarrixTest::StartDebugCapture();
    OutputDebugStringW(TEXT("first line\n"));
    OutputDebugStringW(TEXT("two\nlines without an end"));
    // The lone surrogate has no UTF-8 form, so it is expected as U+FFFD, the bytes EF BF BD. The
    // null call below must add no entry.
    OutputDebugStringW(u"\u00e9 and a lone \xD800");
    OutputDebugStringW(nullptr);
    NarrixTest::StopDebugCapture();
    OutputDebugStringW(TEXT("after the capture\n"));
    EXPECT_EQ(NarrixTest::DebugMessages(),
              (std::vector<std::string>{"first line\n", "two\nlines without an end",
                                        "\xc3\xa9 and a lone \xef\xbf\xbd"}));
    EXPECT_EQ(NarrixTest::CountDebugMessages("first line\n"), 1u);
}

TEST(DebugOutput, HoldStopsTheThreadThatOutputsTheMessageUntilReleased) {
    NarrixTest::StartDebugCapture();
    NarrixTest::HoldAtDebugMessage("held\n");
    std::thread writer([] {
        OutputDebugStringW(TEXT("before\n"));
        OutputDebugStringW(TEXT("held\n"));
        OutputDebugStringW(TEXT("after\n"));
    });
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAtDebugMessage("held\n", kSafety));
    // The held message is already in the list, so it is recorded before its thread stops;
    // "after\n" is missing because the writer is still blocked.
    EXPECT_EQ(NarrixTest::DebugMessages(), (std::vector<std::string>{"before\n", "held\n"}));
    NarrixTest::ReleaseDebugMessage("held\n");
    EXPECT_TRUE(NarrixTest::WaitForDebugMessage("after\n", 1, kSafety));
    writer.join();
    // Nobody could release the main thread if the hold were still armed. The count of 2 is one
    // message from the writer and this one.
    OutputDebugStringW(TEXT("held\n"));  // a hold catches one thread once
    EXPECT_EQ(NarrixTest::CountDebugMessages("held\n"), 2u);
    NarrixTest::StopDebugCapture();
}

// The child process of the next test, with NARRIX_DEBUG_OUTPUT set by the parent: writes two
// messages and exits before the tests start.
const bool kDebugChild = [] {
    // In an ordinary run the variable is unset and start-up continues into the tests.
    if (std::getenv("NARRIX_DEBUG_CHILD") == nullptr) return false;
    OutputDebugStringW(TEXT("one\n"));
    OutputDebugStringW(TEXT("two, \u00e9\n"));
    std::exit(0);
}();

TEST(DebugOutput, SinkIsChosenByTheEnvironmentAndOffByDefault) {
    TempDir dir;
    const std::string log = dir.file("debug.log");
    const std::string self = "/proc/self/exe";
    const std::vector<std::string> child;
    const std::string expected = "one\ntwo, \xc3\xa9\n";
    // This process has already initialized kDebugChild, so the variable only affects the children
    // started below.
    setenv("NARRIX_DEBUG_CHILD", "1", 1);

    unsetenv("NARRIX_DEBUG_OUTPUT");
    const ProgramResult quiet = RunProgram(self, child);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err.find("one\n"), std::string::npos);

    setenv("NARRIX_DEBUG_OUTPUT", "stderr", 1);
    const ProgramResult to_stderr = RunProgram(self, child);
    EXPECT_EQ(to_stderr.status, 0);
    EXPECT_EQ(to_stderr.err, expected);

    // Existing content shows whether the sink appends or truncates.
    dir.write("debug.log", "earlier\n");
    setenv("NARRIX_DEBUG_OUTPUT", log.c_str(), 1);
    const ProgramResult to_file = RunProgram(self, child);
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(ReadFileBytes(log), "earlier\n" + expected);  // appended

    unsetenv("NARRIX_DEBUG_OUTPUT");
    unsetenv("NARRIX_DEBUG_CHILD");
}

}  // namespace
