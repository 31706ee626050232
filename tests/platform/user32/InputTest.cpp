// The layer's keyboard: low-level hooks, hotkeys, injected input, key messages and characters.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "Desktop.h"
#include "win32.h"

namespace {

using NarrixTest::KeyMessage;
using NarrixTest::Program;

struct HookEvent {
    WPARAM kind;
    DWORD key;
    DWORD flags;
    bool control_down;  // GetAsyncKeyState(VK_CONTROL) inside the hook
    bool operator==(const HookEvent&) const = default;
};

// A hook procedure is a plain function with no argument for a test's own data, so its record lives
// in globals. They outlast a single test, which is why SetUp clears them.
std::mutex HookLock;
std::vector<HookEvent> HookEvents;
std::atomic<DWORD> SwallowedKey{0};  // the hook swallows this key

// Records the event before deciding whether to swallow it, so swallowed keys show up in the record
// too. Returning 1 stops the key there; otherwise the next hook gets it.
LRESULT CALLBACK RecordingHook(int code, WPARAM kind, LPARAM second) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(second);
    if (code == HC_ACTION) {
        std::lock_guard<std::mutex> lock(HookLock);
        // The high bit of the key state means that the key is down. The system updates that state
        // after the hook has run, so Ctrl's own press is recorded with false and its own release
        // with true.
        HookEvents.push_back(
            {kind, event->vkCode, event->flags, (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0});
        if (event->vkCode == SwallowedKey) return 1;
    }
    return CallNextHookEx(nullptr, code, kind, second);
}

std::vector<HookEvent> TakeHookEvents() {
    std::lock_guard<std::mutex> lock(HookLock);
    return std::exchange(HookEvents, {});
}

class Input : public testing::Test {
protected:
    // Leftover events and a leftover swallowed key are cleared before the test sends input. Keys
    // go to the foreground window, so the key tests depend on the editor being in front.
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        TakeHookEvents();
        SwallowedKey = 0;
        window_ = editor_.Create(u"Editor", u"Notes", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        ASSERT_EQ(GetForegroundWindow(), window_);
    }
    void TearDown() override {
        // The unhooking runs in the program that installed the hook. A test whose hook is already
        // gone sets hook_ to null to skip this step.
        if (hook_ != nullptr) observer_.Run([&] { UnhookWindowsHookEx(hook_); });
        EXPECT_TRUE(NarrixTest::Settle());
    }
    // The system calls a low-level hook on the thread that installed it, which must be able to
    // process messages. Installing it in the observer lets a test freeze the hook while the editor
    // keeps running. Thread id 0 makes it see the keys of all programs on the desktop.
    void InstallHook() {
        observer_.Run(
            [&] { hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, RecordingHook, nullptr, 0); });
        ASSERT_NE(hook_, nullptr);
    }
    std::vector<KeyMessage> Keys(std::initializer_list<std::pair<UINT, WPARAM>> messages) {
        std::vector<KeyMessage> keys;
        for (const auto& [message, key] : messages) keys.push_back({window_, message, key});
        return keys;
    }

    Program editor_{u"C:\\Programs\\editor.exe"};
    Program observer_{u"C:\\Programs\\observer.exe"};
    HWND window_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(Input, AHookSeesEachKeyBeforeTheProgramAndBeforeTheKeyStateChanges) {
    InstallHook();
    // The chord presses its keys in order and releases them in reverse, so Ctrl is still down when
    // the C goes up.
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TakeHookEvents(), (std::vector<HookEvent>{{WM_KEYDOWN, VK_LCONTROL, 0, false},
                                                        {WM_KEYDOWN, 'C', 0, true},
                                                        {WM_KEYUP, 'C', LLKHF_UP, true},
                                                        {WM_KEYUP, VK_LCONTROL, LLKHF_UP, true}}));
    // Programs get the generic code of a left or right key; Ctrl+C types character 3.
    EXPECT_EQ(editor_.Received(), Keys({{WM_KEYDOWN, VK_CONTROL},
                                        {WM_KEYDOWN, 'C'},
                                        {WM_CHAR, 3},
                                        {WM_KEYUP, 'C'},
                                        {WM_KEYUP, VK_CONTROL}}));
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

TEST_F(Input, ASwallowedKeyReachesNoProgramAndLeavesTheKeyStateAlone) {
    InstallHook();
    SwallowedKey = VK_SPACE;
    // Down and up are sent separately so that the key state can be read in between, when a key
    // that had not been swallowed would show as held.
    NarrixTest::KeyDown(VK_SPACE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
    NarrixTest::KeyUp(VK_SPACE);
    ASSERT_TRUE(NarrixTest::Settle());
    SwallowedKey = 0;
    NarrixTest::Press(VK_SPACE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(editor_.Received(),
              Keys({{WM_KEYDOWN, VK_SPACE}, {WM_CHAR, u' '}, {WM_KEYUP, VK_SPACE}}));
    // The hook saw both halves of the swallowed press and both of the one let through, 2 + 2,
    // although the editor received only the second press.
    EXPECT_EQ(TakeHookEvents().size(), 4u);
}

TEST_F(Input, InjectedKeysAreMarkedAndRecordsOfAnotherSizeAreRefused) {
    InstallHook();
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_SHIFT;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // A record size other than that of INPUT makes the call insert nothing, so the hook must see
    // only the two events of the valid call.
    EXPECT_EQ(SendInput(2, inputs, sizeof(INPUT) - 8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
    ASSERT_TRUE(NarrixTest::Settle());
    // The generic Shift code that was injected reaches the hook as the left key, and the program
    // gets the generic code again.
    EXPECT_EQ(TakeHookEvents(),
              (std::vector<HookEvent>{{WM_KEYDOWN, VK_LSHIFT, LLKHF_INJECTED, false},
                                      {WM_KEYUP, VK_LSHIFT, LLKHF_INJECTED | LLKHF_UP, false}}));
    EXPECT_EQ(editor_.Received(), Keys({{WM_KEYDOWN, VK_SHIFT}, {WM_KEYUP, VK_SHIFT}}));
}

TEST_F(Input, AHookThatDoesNotAnswerInTimeIsPassedOverAndRemoved) {
    InstallHook();
    observer_.Freeze();
    NarrixTest::Press('A');
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(editor_.Received().empty());  // the input waits for the hook
    ASSERT_TRUE(NarrixTest::Advance(999));
    EXPECT_TRUE(editor_.Received().empty());
    // The hook has 1000 ms to answer: at 999 the key still waits, and one more lets it go. The
    // release arrives in the same step rather than after a second wait, because the hook is
    // dropped after the first timeout.
    ASSERT_TRUE(NarrixTest::Advance(1));
    EXPECT_EQ(editor_.Received(), Keys({{WM_KEYDOWN, 'A'}, {WM_CHAR, u'a'}, {WM_KEYUP, 'A'}}));
    observer_.Thaw();
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(TakeHookEvents().empty());  // removed: never called
    // Unhooking must fail because the system has already removed the hook.
    observer_.Run([&] { EXPECT_FALSE(UnhookWindowsHookEx(hook_)); });
    hook_ = nullptr;
}

TEST_F(Input, AHotkeyTakesItsKeyAndATakenOneCannotBeRegisteredAgain) {
    std::vector<std::pair<WPARAM, LPARAM>> hotkeys;
    const auto record = [&](HWND, UINT message, WPARAM first, LPARAM second, LRESULT&) {
        if (message == WM_HOTKEY) hotkeys.emplace_back(first, second);
        return false;
    };
    const HWND owner = observer_.Create(u"Owner", u"", WS_OVERLAPPED, nullptr, 0, record);
    observer_.Run([&] {
        EXPECT_TRUE(RegisterHotKey(owner, 3, MOD_SHIFT | MOD_NOREPEAT, VK_F8));
        EXPECT_TRUE(RegisterHotKey(owner, 4, MOD_SHIFT, VK_F9));
        // MOD_NOREPEAT does not make a different hotkey: Shift+F8 is taken whether the flag is
        // given or not.
        EXPECT_FALSE(RegisterHotKey(owner, 5, MOD_SHIFT, VK_F8));
        EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
    });
    editor_.Run([&] {
        // A hotkey can only be tied to a window of the calling thread, so the other registrations
        // run in the observer, which owns the window.
        EXPECT_FALSE(RegisterHotKey(owner, 6, MOD_SHIFT, VK_F1));  // another thread's window
        EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
    });
    NarrixTest::KeyDown(VK_LSHIFT);
    ASSERT_TRUE(NarrixTest::Hold(VK_F8, 550));  // repeats after 500 and 533 ms: no repeat message
    ASSERT_TRUE(NarrixTest::Hold(VK_F9, 550));  // without MOD_NOREPEAT each repeat posts again
    NarrixTest::Press(VK_F7);                   // Shift+F7 is nobody's hotkey
    NarrixTest::KeyUp(VK_LSHIFT);
    ASSERT_TRUE(NarrixTest::Settle());
    // The low word holds the modifiers and the high word the key. MOD_NOREPEAT is not reported
    // back.
    const LPARAM f8 = MAKELPARAM(MOD_SHIFT, VK_F8), f9 = MAKELPARAM(MOD_SHIFT, VK_F9);
    EXPECT_EQ(hotkeys,
              (std::vector<std::pair<WPARAM, LPARAM>>{{3, f8}, {4, f9}, {4, f9}, {4, f9}}));
    // A hotkey takes only the key's press: the releases of F8 and F9 still reach the editor. F7
    // arrives whole, and none of these keys types a character.
    EXPECT_EQ(editor_.Received(), Keys({{WM_KEYDOWN, VK_SHIFT},
                                        {WM_KEYUP, VK_F8},
                                        {WM_KEYUP, VK_F9},
                                        {WM_KEYDOWN, VK_F7},
                                        {WM_KEYUP, VK_F7},
                                        {WM_KEYUP, VK_SHIFT}}));
    observer_.Run([&] {
        EXPECT_TRUE(UnregisterHotKey(owner, 3));
        EXPECT_FALSE(UnregisterHotKey(owner, 3));
        EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
        EXPECT_TRUE(UnregisterHotKey(owner, 4));
    });
}

TEST_F(Input, CharactersFollowShiftCapsLockAndAlt) {
    NarrixTest::Type(u"aB!");
    // With Caps Lock on, Q alone types "Q" and with Shift it types "q". The second press of Caps
    // Lock turns it off, so the Alt chord gives a small f.
    NarrixTest::Press(VK_CAPITAL);
    NarrixTest::Press('Q');
    NarrixTest::KeyDown(VK_LSHIFT);
    NarrixTest::Press('Q');
    NarrixTest::KeyUp(VK_LSHIFT);
    NarrixTest::Press(VK_CAPITAL);
    NarrixTest::Chord({VK_LMENU, 'F'});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(editor_.Typed(), u"aB!Qq");
    const std::vector<KeyMessage> received = editor_.Received();
    // Stepping back five from the end is only defined when at least five messages came in.
    ASSERT_GE(received.size(), 5u);
    const std::vector<KeyMessage> alt_f(received.end() - 5, received.end());
    EXPECT_EQ(alt_f, Keys({{WM_SYSKEYDOWN, VK_MENU},
                           {WM_SYSKEYDOWN, 'F'},
                           {WM_SYSCHAR, u'f'},
                           {WM_SYSKEYUP, 'F'},
                           {WM_SYSKEYUP, VK_MENU}}));
}

}  // namespace
