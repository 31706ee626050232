// Processes: the program itself and the other programs of the simulated desktop.
#include <gtest/gtest.h>

#include <string>

#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

using NarrixTest::Program;

// Every test starts from a fresh desktop and clipboard without injected faults, and fails at the
// end if the desktop does not settle.
class Processes : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        NarrixTest::ResetClipboard();
        NarrixTest::ClearLayerFaults();
    }
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }
};

TEST_F(Processes, GiveTheirProgramFileUnlessTheyRefuse) {
    Program plain(u"C:\\Programs\\Editor\\editor.exe");
    // The second argument makes this program refuse to be opened.
    Program elevated(u"C:\\Windows\\System32\\admin.exe", true);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, plain.process());
    ASSERT_NE(process, nullptr);
    WCHAR image[64];
    // The size goes in as the buffer's capacity and comes out as the length without the
    // terminator, here 29. A capacity of 10 is too small for that path and fails.
    DWORD size = 64;
    ASSERT_TRUE(QueryFullProcessImageNameW(process, 0, image, &size));
    EXPECT_EQ(std::u16string(image), u"C:\\Programs\\Editor\\editor.exe");
    EXPECT_EQ(size, 29u);
    size = 10;
    EXPECT_FALSE(QueryFullProcessImageNameW(process, 0, image, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, elevated.process()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // No program has this id, which is reported as a bad parameter and not as denied access.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 4242), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
