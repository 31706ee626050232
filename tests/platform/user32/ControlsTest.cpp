// The system's Edit and Button controls and the mouse, driven as a user drives them.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Controls.h"
#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

using NarrixTest::Program;

// The notifications a window received from its controls: (code, id, control).
struct Notifications {
    // The recorder fills the list when a window handles a message while Count and Take read it
    // from the test, so each of the three holds this lock.
    std::mutex lock;
    std::vector<std::tuple<WORD, WORD, HWND>> received;
    // Makes a behaviour that claims WM_COMMAND by returning true with a result of 0. It returns
    // false for other messages and leaves their result untouched.
    NarrixTest::Behaviour Recorder() {
        return [this](HWND, UINT message, WPARAM first, LPARAM second, LRESULT& result) {
            if (message != WM_COMMAND) return false;
            std::lock_guard<std::mutex> guard(lock);
            // WM_COMMAND packs the code in the high word and the control's id in the low word,
            // with the control's handle in the second parameter. A click on button 110 is stored
            // as (BN_CLICKED, 110, button).
            received.emplace_back(HIWORD(first), LOWORD(first), reinterpret_cast<HWND>(second));
            result = 0;
            return true;
        };
    }
    std::size_t Count(WORD code) {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<std::size_t>(
            std::count_if(received.begin(), received.end(),
                          [&](const auto& n) { return std::get<0>(n) == code; }));
    }
    // Empties the list in the same locked step that returns it, so a second call yields only what
    // came in between. The button test relies on this to show that a click on the frame adds
    // nothing.
    std::vector<std::tuple<WORD, WORD, HWND>> Take() {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(received, {});
    }
};

// The buffer has one character more than the reported length because GetWindowTextW also writes a
// null. The count it returns leaves that null out, so the resize trims it: for "abc" the buffer
// holds 4 characters and is cut back to 3.
std::u16string TextOf(HWND window) {
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Equal start and end mean that nothing is selected and give the caret's position.
std::pair<DWORD, DWORD> Selection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

class Controls : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        NarrixTest::ResetClipboard();
        frame_ = program_.Create(u"Frame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0,
                                 notifications_.Recorder(), {100, 100, 700, 500});
    }
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }

    // Creates the control through the program, since a window belongs to the thread that creates
    // it and Focus asks about that thread. For a child window the menu argument carries the id.
    // The rectangle holds edges, not sizes: {0, 210, 300, 230} becomes a control 300 wide and 20
    // high at (0, 210).
    HWND Control(const char16_t* class_name, const char16_t* text, DWORD style, int id,
                 RECT rect = {0, 0, 300, 200}) {
        HWND control = nullptr;
        program_.Run([&] {
            control = CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, rect.left,
                                      rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                      frame_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                      nullptr, nullptr);
        });
        return control;
    }
    // GetFocus would answer for the calling thread, so the test asks for the state of the
    // program's own thread. The call fails unless cbSize is set first.
    HWND Focus() {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(program_.thread(), &info);
        return info.hwndFocus;
    }

    Program program_{u"C:\\Programs\\one.exe"};
    Notifications notifications_;
    HWND frame_ = nullptr;
};

TEST_F(Controls, AMultiLineEditTakesTheUsersTypingAndEditing) {
    const HWND edit = Control(u"EDIT", u"ab", ES_MULTILINE, 5);
    ASSERT_TRUE(NarrixTest::Click(edit, {0, 0}));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Focus(), edit);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{0}));
    // The click left the caret before "ab", so it must move to the end before "c" can follow "b".
    NarrixTest::Chord({VK_LCONTROL, VK_END});
    NarrixTest::Type(u"c\nd");
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"abc\r\nd");  // Enter types CR LF
    NarrixTest::Press(VK_BACK);
    NarrixTest::Press(VK_BACK);  // the line end goes as one
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"abc");
    // Home and the typing give "X\tabc" with the caret after the tab. Shift+End then selects
    // "abc", and the Y replaces the selection as a whole.
    NarrixTest::Press(VK_HOME);
    NarrixTest::Type(u"X\t");
    NarrixTest::Chord({VK_LSHIFT, VK_END});  // selects to the end of the line
    NarrixTest::Type(u"Y");
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"X\tY");
    // From position 3, after the Y, two steps left lead to position 1, where Delete removes the
    // tab that follows the caret.
    NarrixTest::Press(VK_LEFT);
    NarrixTest::Press(VK_LEFT);
    NarrixTest::Press(VK_DELETE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"XY");
    NarrixTest::Chord({VK_LCONTROL, 'A'});  // selects nothing and types nothing
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"XY");
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{1}, DWORD{1}));
    // Ctrl+A does not select here, so the whole text is selected by going to its start and
    // extending to its end.
    NarrixTest::Chord({VK_LCONTROL, VK_HOME});
    NarrixTest::Chord({VK_LCONTROL, VK_LSHIFT, VK_END});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{2}));
    NarrixTest::Press(VK_DELETE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"");
    const auto received = notifications_.Take();
    // Without this check the loop below would pass on an empty list and prove nothing about the
    // notifications.
    ASSERT_FALSE(received.empty());
    for (const auto& [code, id, control] : received) {
        EXPECT_EQ(code, EN_CHANGE);
        EXPECT_EQ(id, 5);
        EXPECT_EQ(control, edit);
    }
}

TEST_F(Controls, AClickPutsTheCaretOnTheNearestBoundaryOfItsLine) {
    const HWND edit = Control(u"EDIT", u"abc\r\ndef\r\ng", ES_MULTILINE, 5);
    // The offsets count CR and LF, so the lines start at 0, 5 and 10. Point (17, 20) is in the
    // second row, and 17 / 8 is nearest to boundary 2, so the caret is 5 + 2 = 7. On the first row
    // x = 3 rounds down to 0 and x = 5 rounds up to 1. A point right of "def" gives that line's
    // end, 8. A point below the text counts for the last line: 10 + 1 = 11.
    struct Case {
        POINT at;
        DWORD caret;
    };
    // The system font's cell is 8 x 16 pixels.
    const Case cases[] = {{{17, 20}, 7}, {{3, 0}, 0}, {{5, 0}, 1}, {{200, 16}, 8}, {{9, 90}, 11}};
    for (const Case& c : cases) {
        ASSERT_TRUE(NarrixTest::Click(edit, c.at));
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(Selection(edit), std::make_pair(c.caret, c.caret));
    }
    // The program's own text resets the caret.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"new"));
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{0}));
    // An end of -1 stands for the end of the text, which is 3 for "new".
    SendMessageW(edit, EM_SETSEL, 1, -1);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{1}, DWORD{3}));
}

TEST_F(Controls, TypingStopsAtTheLimitWhichTheProgramsTextIgnores) {
    const HWND edit = Control(u"EDIT", u"ab", ES_MULTILINE, 5);
    const HWND line = Control(u"EDIT", u"", 0, 6, {0, 210, 300, 230});
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 32767);
    // A limit of 0 does not forbid typing; it asks for the largest limit, which reads back as
    // 0x7FFFFFFE.
    SendMessageW(line, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessageW(line, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    SendMessageW(edit, EM_LIMITTEXT, 4, 0);
    ASSERT_TRUE(NarrixTest::Click(edit, {200, 0}));
    // With "ab" and a limit of 4, the c makes 3 characters. CR LF would make 5 and is refused
    // whole, the d fills the fourth place, and the e is refused. These two refusals are why at
    // least two EN_MAXTEXT are expected.
    NarrixTest::Type(u"c\nde");  // the line end does not fit whole
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"abcd");
    EXPECT_GE(notifications_.Count(EN_MAXTEXT), 2u);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"longer than four"));
    EXPECT_EQ(TextOf(edit), u"longer than four");
    // The 16 characters already exceed the limit of 4. Backspace leaves 15, still too many for the
    // x to go in.
    NarrixTest::Chord({VK_LCONTROL, VK_END});
    NarrixTest::Press(VK_BACK);
    NarrixTest::Type(u"x");
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"longer than fou");  // deleting works, typing not

    // A single line takes no line end and no tab, and Ctrl+A selects nothing there either.
    ASSERT_TRUE(NarrixTest::Click(line));
    NarrixTest::Type(u"a\n\tb");
    NarrixTest::Chord({VK_LCONTROL, 'A'});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(line), u"ab");
    EXPECT_EQ(Selection(line), std::make_pair(DWORD{2}, DWORD{2}));
}

TEST_F(Controls, CopyCutAndPasteGoThroughTheClipboardAndReadOnlyRefusesChanges) {
    const HWND edit = Control(u"EDIT", u"hello", ES_MULTILINE, 5);
    const HWND page = Control(u"EDIT", u"page", ES_MULTILINE | ES_READONLY, 6, {0, 210, 300, 260});
    // Typing, Backspace and Ctrl+X must leave the read-only text as it was, while moving,
    // selecting and copying still work.
    ASSERT_TRUE(NarrixTest::Click(page));
    NarrixTest::Type(u"typed");
    NarrixTest::Press(VK_BACK);
    NarrixTest::Chord({VK_LCONTROL, VK_HOME});
    NarrixTest::Chord({VK_LCONTROL, VK_LSHIFT, VK_END});
    NarrixTest::Chord({VK_LCONTROL, 'X'});
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(page), u"page");
    EXPECT_EQ(NarrixTest::ClipboardText(), u"page");

    ASSERT_TRUE(NarrixTest::Click(edit, {0, 0}));
    NarrixTest::Chord({VK_LCONTROL, 'V'});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"pagehello");
    // The paste left the caret after "page", so Shift+Home selects just those four characters and
    // the cut restores "hello".
    NarrixTest::Chord({VK_LSHIFT, VK_HOME});
    NarrixTest::Chord({VK_LCONTROL, 'X'});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"hello");
    EXPECT_EQ(NarrixTest::ClipboardText(), u"page");
    // Five characters are present, so a limit of 7 leaves room for two, and only "pa" of the
    // clipboard's "page" goes in.
    SendMessageW(edit, EM_LIMITTEXT, 7, 0);
    NarrixTest::Chord({VK_LCONTROL, 'V'});  // as much as the limit lets in
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(edit), u"pahello");
}

TEST_F(Controls, AButtonTellsItsParentWhenClicked) {
    const HWND button = Control(u"BUTTON", u"Press", 0, 110, {10, 10, 190, 52});
    EXPECT_EQ(TextOf(button), u"Press");
    const HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(SendMessageW(button, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    ASSERT_TRUE(NarrixTest::Click(button));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Focus(), button);
    NarrixTest::Press(VK_SPACE);  // the focused button clicks on Space too
    ASSERT_TRUE(NarrixTest::Settle());
    // SendMessageW returns once the button has handled the message, so no Settle is needed before
    // the notifications are taken.
    SendMessageW(button, BM_CLICK, 0, 0);
    const std::tuple<WORD, WORD, HWND> clicked{BN_CLICKED, 110, button};
    // The mouse, the Space key and BM_CLICK each count once, and all three must look the same to
    // the parent.
    EXPECT_EQ(notifications_.Take(), (std::vector<std::tuple<WORD, WORD, HWND>>(3, clicked)));
    // A click on the frame beside the button is the frame's.
    ASSERT_TRUE(NarrixTest::Click(frame_, {300, 300}));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(notifications_.Take().empty());
}

TEST_F(Controls, ClicksLandOnWhatTheScreenShowsAndTheCloseBoxClosesTheWindow) {
    Program other(u"C:\\Programs\\two.exe");
    // A topmost window over the frame's middle, and one that never takes activation.
    const HWND cover = other.Create(u"Cover", u"", WS_POPUP | WS_VISIBLE, nullptr, 0, nullptr,
                                    {300, 250, 500, 350}, WS_EX_TOPMOST);
    const HWND quiet = other.Create(u"Quiet", u"", WS_POPUP | WS_VISIBLE, nullptr, 0, nullptr,
                                    {800, 100, 900, 200}, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
    const HWND edit = Control(u"EDIT", u"", ES_MULTILINE, 5, {0, 0, 592, 400});
    ASSERT_TRUE(NarrixTest::Click(edit));  // under the cover
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(GetForegroundWindow(), cover);
    EXPECT_NE(Focus(), edit);
    // The foreground window must not change, so the pointer shows that the click did take place:
    // the middle of 800 and 900 is 850.
    ASSERT_TRUE(NarrixTest::Click(quiet));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(GetForegroundWindow(), cover);
    POINT pointer{};
    GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, 850);

    EXPECT_FALSE(NarrixTest::ClickCloseBox(cover));  // no caption
    // Closing the frame destroys it, and its child windows go with it, so the edit's handle must
    // be dead as well.
    ASSERT_TRUE(NarrixTest::ClickCloseBox(frame_));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_FALSE(IsWindow(frame_));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_FALSE(NarrixTest::Click(frame_));
}

}  // namespace
