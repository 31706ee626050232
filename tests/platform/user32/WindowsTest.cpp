// The layer's windows and message queues, driven through other programs of the simulated desktop,
// and registered messages.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Desktop.h"
#include "win32.h"

namespace {

using NarrixTest::Program;

// Messages a window received, in order, as "NAME" strings.
struct Log {
    // The handlers run on a program's own thread while the test reads from its own, so both sides
    // take the lock.
    std::mutex lock;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(std::move(line));
    }
    // Empties the log, so each expectation covers only what came since the last one.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(lines, {});
    }
};

class Windows : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NarrixTest::ResetDesktop()); }
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }
};

TEST_F(Windows, CreationAndDestructionSendTheirMessagesInOrder) {
    Program program(u"C:\\Programs\\one.exe");
    Log log;
    // Builds a window's handler. Returning false leaves the message to the default handling;
    // returning true makes result the answer.
    const auto record = [&](const char* name) {
        return [&log, name](HWND, UINT message, WPARAM, LPARAM second, LRESULT& result) {
            switch (message) {
                case WM_CREATE:
                    log.Add(std::string(name) + " create");
                    return false;
                case WM_SIZE:
                    log.Add(std::string(name) + " size " + std::to_string(LOWORD(second)) + "x" +
                            std::to_string(HIWORD(second)));
                    return false;
                case WM_DESTROY:
                    log.Add(std::string(name) + " destroy");
                    return false;
                case WM_NCDESTROY:
                    log.Add(std::string(name) + " ncdestroy");
                    result = 0;
                    return true;
                default:
                    return false;
            }
        };
    };
    // The rectangle holds the edges on the screen: 710 - 10 by 570 - 20 is a window of 700x550.
    // Less the frame and the caption that leaves 700 - 16 = 684 by 550 - 16 - 23 = 511 for the
    // client area.
    const HWND top = program.Create(u"Frame", u"Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0,
                                    record("top"), {10, 20, 710, 570});
    const HWND child = program.Create(u"Pane", u"", WS_CHILD | WS_VISIBLE, top, 7, record("child"),
                                      {0, 0, 50, 40});
    ASSERT_NE(top, nullptr);
    ASSERT_NE(child, nullptr);
    // The sizing frame takes 8 pixels on each side and the caption 23 more at the top.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"top create", "top size 684x511",
                                                    "child create", "child size 50x40"}));
    EXPECT_EQ(GetForegroundWindow(), top);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
    EXPECT_EQ(GetDlgItem(top, 7), child);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(child, &rect));
    // The child sits at 0,0 of the client area, so on the screen it is at 10 + 8 = 18 and 20 + 8 +
    // 23 = 51.
    EXPECT_EQ(rect.left, 18);
    EXPECT_EQ(rect.top, 51);

    SendMessageW(top, WM_CLOSE, 0, 0);  // the default handling destroys the window
    // SendMessageW returns after the whole destruction, so the log is complete without settling.
    // WM_DESTROY goes to the parent first, WM_NCDESTROY to the child first.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"top destroy", "child destroy",
                                                    "child ncdestroy", "top ncdestroy"}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(Windows, FailedCreationLeavesNoWindow) {
    Program program(u"C:\\Programs\\one.exe");
    const auto refuse = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_CREATE) return false;
        // An answer of -1 to WM_CREATE makes the creation fail and return null.
        result = -1;
        return true;
    };
    EXPECT_EQ(program.Create(u"Refuses", u"", WS_OVERLAPPED, nullptr, 0, refuse), nullptr);
    HWND orphan = reinterpret_cast<HWND>(1);
    program.Run([&] {
        orphan = CreateWindowExW(0, u"Refuses", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
    });
    EXPECT_EQ(orphan, nullptr);
    // The last error is kept per thread, so it is read on the thread whose call failed.
    program.Run([&] {
        EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                  nullptr),
                  nullptr);
        EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    });
    EXPECT_TRUE(NarrixTest::ResetDesktop());  // nothing left behind
}

TEST_F(Windows, SentMessagesRunOnTheOwningThreadAndTextIsCopied) {
    Program program(u"C:\\Programs\\one.exe");
    // Needs no lock: SendMessageW returns only after the handler has run on the other thread.
    DWORD ran_on = 0;
    const auto behaviour = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_USER) return false;
        ran_on = GetCurrentThreadId();
        result = 42;
        return true;
    };
    const HWND window =
        program.Create(u"Frame", u"Original title", WS_OVERLAPPED, nullptr, 0, behaviour);
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 42);
    EXPECT_EQ(ran_on, program.thread());
    // Room for five characters and the terminating zero: the title is cut to fit and the answer,
    // 5, leaves out the terminator.
    WCHAR text[6] = {};
    EXPECT_EQ(SendMessageW(window, WM_GETTEXT, 6, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_EQ(std::u16string(text), u"Origi");
    EXPECT_TRUE(SetWindowTextW(window, u"New title"));
    WCHAR full[32] = {};
    EXPECT_EQ(GetWindowTextW(window, full, 32), 9);
    EXPECT_EQ(std::u16string(full), u"New title");
}

TEST_F(Windows, SendingToAProgramThatDoesNotAnswerGivesUpOnTimeAndAtOnceWhenHung) {
    Program program(u"C:\\Programs\\frozen.exe");
    const HWND window = program.Create(u"Frame", u"Title", WS_OVERLAPPED);
    program.Freeze();
    // Another program's title is read without asking it, so a frozen one cannot hold the caller.
    WCHAR title[16] = {};
    EXPECT_EQ(GetWindowTextW(window, title, 16), 5);

    Program caller(u"C:\\Programs\\caller.exe");
    // Holds -1 until the call returns, which tells a call still waiting from one that gave up with
    // 0.
    LRESULT sent = -1;
    DWORD error = 0;
    // Started without waiting, since the time-out runs on the simulated clock and this thread has
    // to advance it: 199 ms leave the call waiting, one more reaches its 200.
    auto asking = caller.Start([&] {
        DWORD_PTR answer = 0;
        sent = SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                                   200, &answer);
        error = GetLastError();
    });
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(199));
    EXPECT_EQ(sent, -1);  // still waiting
    ASSERT_TRUE(NarrixTest::Advance(1));
    // The results are written on the caller's thread, so they are read only once its task has
    // ended.
    asking.wait();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(error, ERROR_TIMEOUT);

    // After this the program has taken no message for 5200 ms, long enough for its window to count
    // as hung.
    ASSERT_TRUE(NarrixTest::Advance(5000));
    EXPECT_TRUE(IsHungAppWindow(window));
    const uint64_t before = NarrixTest::Now();
    caller.Run([&] {
        DWORD_PTR answer = 0;
        sent = SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                                   200, &answer);
    });
    EXPECT_EQ(sent, 0);
    // SMTO_ABORTIFHUNG makes the call give up on a hung window without spending any of its 200 ms,
    // so the clock stands where it was.
    EXPECT_EQ(NarrixTest::Now(), before);
    program.Thaw();
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_FALSE(IsHungAppWindow(window));
}

TEST_F(Windows, TimersFireOnTheClockAndReplacingOneStartsItAgain) {
    Program program(u"C:\\Programs\\one.exe");
    std::vector<uint64_t> fired;
    const auto behaviour = [&](HWND, UINT message, WPARAM id, LPARAM, LRESULT& result) {
        if (message != WM_TIMER) return false;
        if (id == 1) fired.push_back(NarrixTest::Now());
        result = 0;
        return true;
    };
    const HWND window = program.Create(u"Frame", u"", WS_OVERLAPPED, nullptr, 0, behaviour);
    const uint64_t start = NarrixTest::Now();
    program.Run([&] { SetTimer(window, 1, 180, nullptr); });
    ASSERT_TRUE(NarrixTest::Advance(100));
    // The first setting was due at start + 180. Replaced at 100, the timer is due at 280 instead:
    // advancing 179 passes 180 and reaches 279 with nothing fired, and one more millisecond fires
    // it.
    program.Run([&] { SetTimer(window, 1, 180, nullptr); });  // again: due 180 ms from now
    ASSERT_TRUE(NarrixTest::Advance(179));
    EXPECT_TRUE(fired.empty());
    ASSERT_TRUE(NarrixTest::Advance(1));
    ASSERT_EQ(fired, std::vector<uint64_t>{start + 280});
    ASSERT_TRUE(NarrixTest::Advance(180));
    EXPECT_EQ(fired.size(), 2u);  // it repeats until killed
    program.Run([&] { EXPECT_TRUE(KillTimer(window, 1)); });
    ASSERT_TRUE(NarrixTest::Advance(1000));
    EXPECT_EQ(fired.size(), 2u);
    program.Run([&] { EXPECT_FALSE(KillTimer(window, 1)); });
}

TEST_F(Windows, PostingFailsForAMissingWindowAndAFullQueue) {
    Program program(u"C:\\Programs\\one.exe");
    const HWND window = program.Create(u"Frame", u"", WS_OVERLAPPED);
    program.Freeze();
    // The frozen program takes nothing out, so the queue fills: 10000 posts fit and the next one
    // fails. The bound of 20000 only keeps the loop from running on if there were no limit.
    int posted = 0;
    while (PostMessageW(window, WM_USER, 0, 0) && posted < 20000) ++posted;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    program.Thaw();
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(PostMessageW(window, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, EnumerationVisitsEveryDescendantParentsFirst) {
    Program program(u"C:\\Programs\\one.exe");
    const HWND top = program.Create(u"Frame", u"", WS_OVERLAPPED | WS_VISIBLE);
    const HWND a = program.Create(u"Pane", u"a", WS_CHILD, top);
    const HWND a1 = program.Create(u"Pane", u"a1", WS_CHILD, a);
    const HWND b = program.Create(u"Pane", u"b", WS_CHILD | WS_VISIBLE, top);
    std::vector<HWND> seen;
    // The callback is a plain function pointer and cannot capture, so the vector travels in the
    // LPARAM. Returning TRUE asks for the next window.
    EnumChildWindows(
        top,
        [](HWND window, LPARAM parameter) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    // The order is depth first: a, then its child a1, then a's sibling b. The window asked about
    // is not in the list.
    EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b}));
    EXPECT_FALSE(IsWindowVisible(a1));
    EXPECT_TRUE(IsWindowVisible(b));
    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(a1, &process), program.thread());
    EXPECT_EQ(process, program.process());
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // On 64-bit, two DWORDs (8), six handles (48) and a RECT (16) make 72. The call requires
    // cbSize to match, so the 48 tried below is refused.
    ASSERT_EQ(sizeof info, 72u);
    program.Focus(b);
    ASSERT_TRUE(GetGUIThreadInfo(program.thread(), &info));
    EXPECT_EQ(info.hwndFocus, b);
    EXPECT_EQ(info.hwndActive, top);
    info.cbSize = 48;
    EXPECT_FALSE(GetGUIThreadInfo(program.thread(), &info));
}

TEST_F(Windows, AThreadThatEndsTakesItsWindowsAlong) {
    HWND window = nullptr;
    {
        Program program(u"C:\\Programs\\one.exe");
        // The handle is kept outside the block, to be asked about after Program's destructor has
        // ended the thread.
        window = program.Create(u"Frame", u"", WS_OVERLAPPED | WS_VISIBLE);
        EXPECT_TRUE(IsWindow(window));
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST(RegisteredMessages, OneNumberPerNameWithoutRegardToCase) {
    const UINT first = RegisterWindowMessageW(u"NarrixLayerTestMessage");
    // Registered messages have the range 0xC000 to 0xFFFF to themselves, so they cannot collide
    // with WM_USER or WM_APP numbers.
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(u"narrixlayertestMESSAGE"), first);
    EXPECT_NE(RegisterWindowMessageW(u"NarrixLayerOtherMessage"), first);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
