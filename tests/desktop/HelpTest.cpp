// The help and configuration window (Shift+F1), used as the user uses it on the simulated
// desktop: the page, the menu of settings and its registry values, hiding and closing.
#include "WindowsSupport.h"

namespace {

using namespace ControllerTest;
using NarrixTest::DwordData;

// Opens the help window, chooses items from its Configuration menu and compares three views of the
// settings: the check marks, the Settings record and the registry values. The fixture starts the
// controller on an empty registry, so each test begins with the defaults, visual tip and speaking
// after a capture on, the other four off. Open shows the window, Choose runs a menu command and
// settles, and then Checked and Stored read the outcome. Other tests cover the page text, the
// layout, hiding and closing, and calls made to fail. Menus are counted to show that none is left
// behind.
constexpr char16_t kKey[] = u"Software\\Narrix";
// The order matters: Stored returns its values in it, and menu ids 2001 to 2006 switch these
// settings in the same order, so that 2002 belongs to VoiceTip at index 1.
const char16_t* const kValueNames[] = {u"VisualTip",  u"VoiceTip",   u"SpeakBefore",
                                       u"SpeakAfter", u"NumberEcho", u"CharacterEcho"};

// Compared with the page unit for unit, trailing blanks included; the test adds CR LF after each
// line, the last one too.
const char16_t* const kPageLines[] = {
    u"Narrix for Windows",
    u"",
    u"CONTEXTUAL CAPTURE and SPEAKING",
    u"",
    u"Ctrl+C       Speak and Copy selected text or capture context to the cut-paste buffer ",
    u"             Selected files: full paths",
    u"             Standard dialogs: window image",
    u"             Other windows: title and program",
    u"             Captured text is spoken by default",
    u"===============================",
    u"Esc          Stop Speaking",
    u"===============================",
    u"SpaceBar     Togle Speaking (stop and start) ",
    u"===============================",
    u"",
    u"BUFFER OPERATIONS",
    u"",
    u"Shift+F6     Speak the current cut-paste buffer contenets",
    u"Shift+F7     Copy the selected text to the cut-paste buffer",
    u"Shift+F9     Append the selected text to the cut-paste buffer",
    u"Shift+F2     Edit the cut-paste buffer",
    u"Shift+F8     Paste the cut-paste buffer contenets to teh cursor position",
    u"",
    u"HELP",
    u"",
    u"Shift+F1     Open this help page",
    u"",
    u"ACKNOWLEDGMENT",
    u"",
    u"A single-line tip appears beside the mouse.",
    u"Move the mouse to dismiss the tip.",
    u"",
    u"Note: Ctrl+C does not delete selected text.",
    u"Window images are stored in the Windows clipboard.",
};

// The popup's items in order: "id text", "id text [x]" with a check mark, "-" for a separator.
std::vector<std::string> Items(HMENU menu) {
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Looked up by position, because separators have no id of their own to ask for.
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        if ((state & MF_SEPARATOR) != 0) {
            items.push_back("-");
            continue;
        }
        WCHAR text[128] = {};
        GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        const std::u16string wide(text);
        // The label is narrowed character by character, which keeps it intact only while the
        // labels are plain ASCII.
        items.push_back(std::to_string(GetMenuItemID(menu, i)) + " " +
                        std::string(wide.begin(), wide.end()) +
                        ((state & MF_CHECKED) != 0 ? " [x]" : ""));
    }
    return items;
}

// The ids of the checked items.
std::vector<UINT> Checked() {
    std::vector<UINT> checked;
    // The range takes in 2007, the restore command, so a check mark wrongly set there would show
    // up. GetMenuState answers -1 for an item it cannot find, and with every bit set such an item
    // would be listed as checked.
    for (UINT id = 2001; id <= 2007; ++id) {
        if ((GetMenuState(ConfigurationMenu, id, MF_BYCOMMAND) & MF_CHECKED) != 0) {
            checked.push_back(id);
        }
    }
    return checked;
}

// The six stored values in the record's order; -1 for one that is missing or not a DWORD.
std::vector<int> Stored() {
    std::vector<int> values;
    for (const char16_t* name : kValueNames) {
        const auto value = NarrixTest::GetRegistryValue(kKey, name);
        if (!value || value->type != REG_DWORD || value->data.size() != 4) {
            values.push_back(-1);
        } else {
            // A DWORD is stored with its low byte first, so the first byte is enough for settings
            // that are 0 or 1.
            values.push_back(value->data[0]);
        }
    }
    return values;
}

class Help : public ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        controller_.Start();
        ASSERT_TRUE(controller_.Running());
    }
    // Asserts the menu as well as the window, so a test in which either cannot be created presses
    // the hotkey itself.
    void Open() {
        Hotkey(VK_F1);
        ASSERT_NE(HelpWindow, nullptr);
        ASSERT_NE(ConfigurationMenu, nullptr);
    }
    void Choose(UINT id) {
        ASSERT_TRUE(NarrixTest::ChooseMenuItem(HelpWindow, id));
        // The command runs on the controller's thread; without this wait, a check could read the
        // settings before the change.
        ASSERT_TRUE(NarrixTest::Settle());
    }
    HWND Page() { return GetWindow(HelpWindow); }
    // Finds the page by its window class, since it has control id 0 and cannot be told apart by
    // number. The callback captures nothing, as EnumChildWindows takes a plain function pointer,
    // so the result travels through the LPARAM; returning FALSE ends the search at the first
    // match. The result is null if there is no such child.
    static HWND GetWindow(HWND help) {
        HWND page = nullptr;
        EnumChildWindows(
            help,
            [](HWND child, LPARAM found) -> BOOL {
                if (ClassOf(child) != u"Edit") return TRUE;
                *reinterpret_cast<HWND*>(found) = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&page));
        return page;
    }
};

TEST_F(Help, OpensThePageAndTheMenuWithTheSettingsOfAFreshStart) {
    Notepad notepad;
    notepad.Copy(u"a capture with a tip");
    ASSERT_NE(ShownTip(), u"");
    Open();
    EXPECT_EQ(ShownTip(), u"");  // the tip goes first
    EXPECT_EQ(ClassOf(HelpWindow), u"NarrixHelp");
    EXPECT_EQ(TextOf(HelpWindow), u"Narrix - Help and Configuration");
    EXPECT_EQ(StyleOf(HelpWindow) & (WS_VISIBLE | WS_OVERLAPPEDWINDOW),
              WS_VISIBLE | WS_OVERLAPPEDWINDOW);
    EXPECT_NE(ExStyleOf(HelpWindow) & WS_EX_TOPMOST, 0u);
    EXPECT_EQ(GetForegroundWindow(), HelpWindow);
    EXPECT_EQ(SizeOf(HelpWindow).cx, 700);
    EXPECT_EQ(SizeOf(HelpWindow).cy, 550);

    const HMENU bar = GetMenu(HelpWindow);
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetSubMenu(bar, 0), ConfigurationMenu);
    WCHAR title[32] = {};
    GetMenuStringW(bar, 0, title, 32, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(title), u"&Configuration");
    EXPECT_EQ(
        Items(ConfigurationMenu),
        (std::vector<std::string>{
            "2001 Visual capture acknowledgment [x]", "2002 Spoken capture acknowledgment", "-",
            "2003 Speak selection before capture",
            "2004 Speak captured text after Ctrl+C / Shift+F7 [x]", "-",
            "2005 Vocalize completed numerical entries", "2006 Vocalize characters during input",
            "-", "2007 Restore default settings", "-", "4294967295 Speech &rate"}));

    const HWND page = Page();
    ASSERT_NE(page, nullptr);
    std::u16string expected;
    for (const char16_t* line : kPageLines) expected += std::u16string(line) + u"\r\n";
    EXPECT_EQ(TextOf(page), expected);
    EXPECT_EQ(GetDlgCtrlID(page), 0);
    EXPECT_EQ(StyleOf(page),
              WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE);
    EXPECT_EQ(ExStyleOf(page), WS_EX_CLIENTEDGE);
    const LRESULT gui_font = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(SendMessageW(page, WM_GETFONT, 0, 0), gui_font);
    EXPECT_EQ(TextOf(HelpHideButton), u"Click to Hide");
    EXPECT_EQ(GetDlgCtrlID(HelpHideButton), 110);
    EXPECT_EQ(SendMessageW(HelpHideButton, WM_GETFONT, 0, 0), gui_font);

    // The page is read-only to the user.
    ASSERT_TRUE(NarrixTest::Click(page));
    NarrixTest::Type(u"typed");
    NarrixTest::Press(VK_DELETE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(page), expected);
}

TEST_F(Help, TheFieldAndTheButtonFollowTheClientSize) {
    Open();
    struct Layout {
        int width, height;
        RECT field, button;
    };
    // The field ends 65 pixels above the bottom and the button, 180 x 42, starts 52 above it: at
    // height 491 that is 426 and 439. Both are held at 0 when the window is too low, as at height
    // 40. The button is centred without such a limit, so at width 100 it starts at (100 - 180) / 2
    // = -40.
    const Layout layouts[] = {
        {684, 491, {0, 0, 684, 426}, {252, 439, 432, 481}},  // as opened: 700 x 550
        {684, 40, {0, 0, 684, 0}, {252, 0, 432, 42}},
        {684, 65, {0, 0, 684, 0}, {252, 13, 432, 55}},
        {684, 550, {0, 0, 684, 485}, {252, 498, 432, 540}},
        {100, 300, {0, 0, 100, 235}, {-40, 248, 140, 290}},  // narrower than the button
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(std::to_string(layout.width) + " x " + std::to_string(layout.height));
        // The sizing frame takes 8 pixels each side, the caption 23 and the menu bar 20.
        SetWindowPos(HelpWindow, nullptr, 0, 0, layout.width + 16, layout.height + 16 + 23 + 20,
                     SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_TRUE(NarrixTest::Settle());
        RECT client{};
        GetClientRect(HelpWindow, &client);
        // If the frame arithmetic were off, the expected rectangles below would not apply, so the
        // test stops here.
        ASSERT_EQ(client.bottom, layout.height);
        const RECT field = PlaceOf(Page()), button = PlaceOf(HelpHideButton);
        EXPECT_EQ(std::vector<LONG>({field.left, field.top, field.right, field.bottom}),
                  std::vector<LONG>({layout.field.left, layout.field.top, layout.field.right,
                                     layout.field.bottom}));
        EXPECT_EQ(std::vector<LONG>({button.left, button.top, button.right, button.bottom}),
                  std::vector<LONG>({layout.button.left, layout.button.top, layout.button.right,
                                     layout.button.bottom}));
    }
}

TEST_F(Help, EachChangeWritesAllSixValuesAndRestoringWritesTheDefaults) {
    Open();
    // Opening the window writes nothing; the key appears with the first change.
    EXPECT_FALSE(NarrixTest::RegistryKeyExists(kKey));
    Choose(2002);
    EXPECT_EQ(Settings.VoiceTip, 1);
    // One item was chosen, yet all six values are stored, so the defaults are now in the registry
    // too.
    EXPECT_EQ(Stored(), (std::vector<int>{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(Checked(), (std::vector<UINT>{2001, 2002, 2004}));
    // Each choice flips its setting, starting from 1, 1, 0, 1, 0, 0 and ending at the opposite of
    // every value. VoiceTip, switched on above, goes off again.
    for (UINT id = 2001; id <= 2006; ++id) Choose(id);
    EXPECT_EQ(Stored(), (std::vector<int>{0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(Checked(), (std::vector<UINT>{2003, 2005, 2006}));
    Choose(2007);
    EXPECT_EQ(Stored(), (std::vector<int>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Checked(), (std::vector<UINT>{2001, 2004}));
    const TavixSettings restored = Settings;
    EXPECT_EQ(std::vector<LONG>({restored.VisualTip, restored.VoiceTip, restored.SpeakBefore,
                                 restored.SpeakAfter, restored.NumberEcho, restored.CharacterEcho}),
              std::vector<LONG>({1, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(NarrixTest::Beeps().empty());
}

TEST_F(Help, SettingsChangedInTheMenuAreReadBackByTheNextStart) {
    Open();
    Choose(2001);  // no visual tip
    Choose(2006);
    EXPECT_EQ(controller_.Close(), 0);
    // The registry is not reset between the two runs, as this happens within one test, so the
    // second start finds what the menu wrote.
    controller_.Start();
    ASSERT_TRUE(controller_.Running());
    EXPECT_EQ(Settings.VisualTip, 0);
    EXPECT_EQ(Settings.CharacterEcho, 1);
    Notepad notepad;
    notepad.Copy(u"no tip now");
    EXPECT_EQ(ShownTip(), u"");
    Open();
    // 2004 is still on from the defaults, 2006 was switched on, and 2001 was switched off.
    EXPECT_EQ(Checked(), (std::vector<UINT>{2004, 2006}));
}

TEST_F(Help, ClickToHideThenShiftF1BringsTheSameWindowBackOnTop) {
    Open();
    const HWND help = HelpWindow;
    ASSERT_TRUE(NarrixTest::Click(HelpHideButton));
    ASSERT_TRUE(NarrixTest::Settle());
    // The button hides the window without destroying it: the handle stays valid for Shift+F1 to
    // show again.
    EXPECT_EQ(HelpWindow, help);
    EXPECT_FALSE(IsWindowVisible(help));
    Notepad notepad;
    // Notepad takes the foreground here, so that Shift+F1 has to win it back.
    ASSERT_TRUE(NarrixTest::Click(notepad.field()));
    ASSERT_TRUE(NarrixTest::Settle());
    Hotkey(VK_F1);
    EXPECT_EQ(HelpWindow, help);
    EXPECT_TRUE(IsWindowVisible(help));
    EXPECT_NE(ExStyleOf(help) & WS_EX_TOPMOST, 0u);
    EXPECT_EQ(GetForegroundWindow(), help);
    // In front of every other shown window.
    HWND front = nullptr;
    // EnumWindows goes from the top of the stacking order down, so the first visible window it
    // meets is the front one. Hidden windows are passed over.
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            if (!IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&front));
    EXPECT_EQ(front, help);
}

TEST_F(Help, TheCloseBoxDestroysWindowAndMenuAndANewWindowShowsTheCurrentSettings) {
    const std::size_t menus = NarrixTest::LiveMenus();
    Open();
    const HWND first = HelpWindow;
    EXPECT_EQ(NarrixTest::LiveMenus(), menus + 3);  // the bar, the settings, the rate
    Choose(2003);
    ASSERT_TRUE(NarrixTest::ClickCloseBox(HelpWindow));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(HelpWindow, nullptr);
    EXPECT_EQ(ConfigurationMenu, nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(NarrixTest::LiveMenus(), menus);
    Open();
    EXPECT_TRUE(IsWindowVisible(HelpWindow));
    EXPECT_EQ(Checked(), (std::vector<UINT>{2001, 2003, 2004}));
}

TEST_F(Help, ARegistryThatCannotBeWrittenStillChangesTheSetting) {
    Open();
    // The failure is set after Open, so it meets only the write that follows the choice. The
    // setting and its check mark change all the same, and no key is created.
    NarrixTest::FailCall("RegCreateKeyExW", ERROR_ACCESS_DENIED);
    Choose(2005);
    NarrixTest::ClearFailures();
    EXPECT_EQ(Settings.NumberEcho, 1);
    EXPECT_EQ(Checked(), (std::vector<UINT>{2001, 2004, 2005}));
    EXPECT_FALSE(NarrixTest::RegistryKeyExists(kKey));
}

TEST_F(Help, AWindowThatCannotBeCreatedLeavesNoMenuAndNoBeep) {
    const std::size_t menus = NarrixTest::LiveMenus();
    NarrixTest::FailCall("CreateWindowExW", ERROR_NOT_ENOUGH_MEMORY);
    // Open would fail its assertions here, so the key is pressed directly.
    Hotkey(VK_F1);
    NarrixTest::ClearFailures();
    EXPECT_EQ(HelpWindow, nullptr);
    EXPECT_EQ(ConfigurationMenu, nullptr);
    // The count is unchanged, so no menu stays behind when its window could not be made.
    EXPECT_EQ(NarrixTest::LiveMenus(), menus);
    EXPECT_TRUE(NarrixTest::Beeps().empty());
    // A menu that cannot be built: the page opens without it.
    NarrixTest::FailCall("CreatePopupMenu", ERROR_NOT_ENOUGH_MEMORY);
    Hotkey(VK_F1);
    NarrixTest::ClearFailures();
    EXPECT_NE(HelpWindow, nullptr);
    EXPECT_EQ(ConfigurationMenu, nullptr);
    // The bar is missing along with the popup, and the menu count confirms that neither was left
    // over.
    EXPECT_EQ(GetMenu(HelpWindow), nullptr);
    EXPECT_EQ(NarrixTest::LiveMenus(), menus);
}

// Paste, window text capture and append leave the controller's own windows alone.
TEST_F(Help, PasteCaptureAndAppendIgnoreTheEditorAndHelpWindows) {
    Notepad notepad;
    notepad.Copy(u"kept");
    // The editor opened in the first round stays open behind the help window in the second, so the
    // check of its text after the loop covers both rounds.
    for (WORD opener : {WORD(VK_F2), WORD(VK_F1)}) {
        SCOPED_TRACE(opener == VK_F2 ? "editor" : "help");
        Hotkey(opener);
        const HWND own = opener == VK_F2 ? EditorWindow : HelpWindow;
        ASSERT_EQ(GetForegroundWindow(), own);
        // Taken once the window is open, so a change can come only from the three keys that
        // follow.
        const DWORD sequence = NarrixTest::ClipboardSequence();
        for (WORD key : {WORD(VK_F8), WORD(VK_F7), WORD(VK_F9)}) Hotkey(key);
        EXPECT_EQ(NarrixTest::ClipboardSequence(), sequence);
        EXPECT_EQ(BufferText(), u"kept");
        // The append must not be left waiting either, or a later capture could still be added to
        // the buffer.
        EXPECT_FALSE(AppendPending);
        EXPECT_EQ(GetForegroundWindow(), own);
    }
    EXPECT_EQ(TextOf(EditorControl), u"kept");  // no Ctrl+V reached the editor
    EXPECT_TRUE(NarrixTest::Beeps().empty());
}

}  // namespace
