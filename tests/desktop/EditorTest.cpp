// The clipboard editor (Shift+F2), used as the user uses it on the simulated desktop.
#include "WindowsSupport.h"

namespace {

using namespace ControllerTest;

// Edits the cut-paste buffer in the editor window and checks that a save carries the field's text
// to both the buffer and the clipboard. The fixture starts the controller in SetUp, a capture
// fills the buffer, and Open copies that buffer into the field. From then on the field is on its
// own until the Save button or the close box writes it back and closes the window. Keys go to the
// window in front, so the tests check the foreground before typing and call Settle before reading
// results.
const std::string kSaveArrives = " SaveEditor SaveEditor arrive \n";

class Editor : public ControllerTestBase {
protected:
    // Nothing here is about speech, and a full buffer takes long to synthesize: the program's
    // folder holds no voice, so the speech service takes no texts.
    void SetUp() override {
        // The base SetUp also sets the module file name, to the folder with the voice data. The
        // empty folder must therefore be set after it, and before Start.
        ControllerTestBase::SetUp();
        NarrixTest::SetModuleFileName(folder_.file("narrix"));
        controller_.Start();
        ASSERT_TRUE(controller_.Running());
    }
    // Shift+F2 and the editor open in front.
    void Open() {
        Hotkey(VK_F2);
        ASSERT_NE(EditorWindow, nullptr);
        ASSERT_EQ(GetForegroundWindow(), EditorWindow);
    }
    // A click into the field and Ctrl+End: the caret after the last character.
    void ToTheEnd() {
        // The click gives the field the focus; without the Ctrl+End after it, text would go in
        // where the click put the caret.
        ASSERT_TRUE(NarrixTest::Click(EditorControl));
        NarrixTest::Chord({VK_LCONTROL, VK_END});
    }
};

TEST_F(Editor, OpensOnTheBufferWithItsFieldAndButtonLaidOut) {
    Notepad notepad;
    notepad.Copy(u"abc");
    Open();
    EXPECT_EQ(ClassOf(EditorWindow), u"NarrixEditor");
    EXPECT_EQ(TextOf(EditorWindow), u"Narrix - Clipboard Editor");
    // Only these bits are compared, so other style bits of the window do not matter here; the
    // field's style below is compared whole.
    EXPECT_EQ(StyleOf(EditorWindow) & (WS_VISIBLE | WS_OVERLAPPEDWINDOW),
              WS_VISIBLE | WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(SizeOf(EditorWindow).cx, 750);
    EXPECT_EQ(SizeOf(EditorWindow).cy, 500);

    EXPECT_EQ(ClassOf(EditorControl), u"Edit");
    EXPECT_EQ(GetDlgCtrlID(EditorControl), 101);
    EXPECT_EQ(TextOf(EditorControl), u"abc");
    const DWORD field_styles = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_WANTRETURN |
                               ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;
    EXPECT_EQ(StyleOf(EditorControl), field_styles);
    EXPECT_EQ(ExStyleOf(EditorControl), WS_EX_CLIENTEDGE);
    EXPECT_EQ(SendMessageW(EditorControl, EM_GETLIMITTEXT, 0, 0), 65535);
    EXPECT_EQ(SendMessageW(EditorControl, WM_GETFONT, 0, 0), 0);  // the system font
    EXPECT_EQ(ClassOf(SaveButton), u"Button");
    EXPECT_EQ(GetDlgCtrlID(SaveButton), 100);
    EXPECT_EQ(TextOf(SaveButton), u"Save to Buffer");

    // The client area is 734 x 461: the field above a 44-pixel band, the button in it.
    RECT client{};
    GetClientRect(EditorWindow, &client);
    ASSERT_EQ(client.bottom, 461);
    const RECT field = PlaceOf(EditorControl), button = PlaceOf(SaveButton);
    // The field ends at 461 - 44 = 417. The button is 140 x 30 and starts 38 pixels above the
    // bottom, at 423, which leaves 8 pixels below it.
    EXPECT_EQ(std::vector<LONG>({field.left, field.top, field.right, field.bottom}),
              std::vector<LONG>({0, 0, 734, 417}));
    EXPECT_EQ(std::vector<LONG>({button.left, button.top, button.right, button.bottom}),
              std::vector<LONG>({8, 423, 148, 453}));
    // Small windows: neither control is placed above the top.
    SetWindowPos(EditorWindow, nullptr, 0, 0, 300, 16 + 23 + 30, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(PlaceOf(EditorControl).bottom, 0);
    EXPECT_EQ(PlaceOf(SaveButton).top, 0);
}

TEST_F(Editor, TypedTextAndLineEndsAreSavedByTheCloseBox) {
    Notepad notepad;
    notepad.Copy(u"abc");
    Open();
    ToTheEnd();
    // The typed line feed becomes a CR LF pair in the field, and Backspace then takes the "f"
    // away: "abcd", CR LF, "e".
    NarrixTest::Type(u"d\nef");
    NarrixTest::Press(VK_BACK);
    ASSERT_TRUE(NarrixTest::ClickCloseBox(EditorWindow));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(EditorWindow, nullptr);
    EXPECT_EQ(FindTopLevel(u"NarrixEditor"), nullptr);
    EXPECT_EQ(BufferText(), u"abcd\r\ne");
    EXPECT_EQ(NarrixTest::ClipboardText(), u"abcd\r\ne");
    // A second save would leave the same text behind, so the trace line is counted to show that
    // closing saved once.
    EXPECT_EQ(Count(kSaveArrives), 1u);
    EXPECT_TRUE(NarrixTest::Beeps().empty());
}

TEST_F(Editor, KeysTypedRightAfterOpeningReachTheField) {
    Notepad notepad;
    notepad.Copy(u"abc");
    Open();
    NarrixTest::Type(u"xy");
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(TextOf(EditorControl), u"xyabc");  // the caret starts before the text
    // Back from another window, the field has the keys again.
    ASSERT_TRUE(NarrixTest::Click(notepad.field()));
    // The caret is still behind "xy", so the "z" typed next makes "xyzabc". The Notepad text is
    // checked too, as stray keys would have landed there.
    Hotkey(VK_F2);
    ASSERT_EQ(GetForegroundWindow(), EditorWindow);
    NarrixTest::Type(u"z");
    ASSERT_TRUE(NarrixTest::ClickCloseBox(EditorWindow));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"xyzabc");
    EXPECT_EQ(TextOf(notepad.field()), u"abc");
}

TEST_F(Editor, AClearedFieldSavesAnEmptyBufferAndText) {
    Notepad notepad;
    notepad.Copy(u"abc");
    Open();
    ASSERT_TRUE(NarrixTest::Click(EditorControl));
    NarrixTest::Chord({VK_LCONTROL, VK_HOME});  // the field's Ctrl+A selects nothing
    NarrixTest::Chord({VK_LCONTROL, VK_LSHIFT, VK_END});
    NarrixTest::Press(VK_DELETE);
    ASSERT_TRUE(NarrixTest::Click(SaveButton));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(EditorWindow, nullptr);
    EXPECT_EQ(Used, 0u);
    // An empty buffer still has its terminator in place, and the clipboard receives an empty text
    // instead of keeping "abc".
    EXPECT_EQ(Buffer[0], 0);
    EXPECT_EQ(NarrixTest::ClipboardText(), u"");
}

TEST_F(Editor, SavingReplacesWhatACaptureBroughtMeanwhile) {
    Notepad notepad;
    notepad.Copy(u"abc");
    Open();
    notepad.Copy(u"captured later");
    // Confirms that the capture went through while the editor was open; otherwise the save below
    // would have nothing to replace.
    ASSERT_EQ(BufferText(), u"captured later");
    EXPECT_EQ(TextOf(EditorControl), u"abc");  // the field is not refreshed
    ASSERT_TRUE(NarrixTest::Click(SaveButton));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"abc");
    EXPECT_EQ(NarrixTest::ClipboardText(), u"abc");
}

TEST_F(Editor, AfterAnImageCaptureTheFieldIsEmptyAndSavingReplacesTheImage) {
    CaptureDialogImage();
    Open();
    EXPECT_EQ(TextOf(EditorControl), u"");
    ASSERT_TRUE(NarrixTest::Click(SaveButton));
    ASSERT_TRUE(NarrixTest::Settle());
    // Saving clears the image flag as well as the image: Unicode text is the one format left on
    // the clipboard, even though that text is empty.
    EXPECT_FALSE(ImageOnClipboard);
    EXPECT_EQ(NarrixTest::ClipboardFormats(), std::vector<UINT>{CF_UNICODETEXT});
    EXPECT_EQ(NarrixTest::ClipboardText(), u"");
}

TEST_F(Editor, TypingStopsAtTheLimitAndLongerTextIsNotSaved) {
    Notepad notepad;
    const std::u16string full(65535, u'x');
    notepad.Copy(full + u"yz");  // the capture keeps 65,535 units
    ASSERT_EQ(Used, 65535u);
    Open();
    ToTheEnd();
    // The field is already at its limit, so this character is refused and the length stays at
    // 65,535.
    NarrixTest::Type(u"a");
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(GetWindowTextLengthW(EditorControl), 65535);
    ASSERT_TRUE(NarrixTest::Click(SaveButton));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), full);
    EXPECT_EQ(NarrixTest::ClipboardText(), full);

    // Another program puts a text longer than the limit into the field: closing saves nothing.
    Open();
    const std::u16string longer(65536, u'y');
    // The edit control's limit holds for typing, not for WM_SETTEXT, so 65,536 units get in. The
    // save refuses them because the length is no longer below BUFFER_SIZE, whereas the 65,535
    // units saved before were still accepted.
    SendMessageW(EditorControl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(longer.c_str()));
    ASSERT_TRUE(NarrixTest::ClickCloseBox(EditorWindow));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(EditorWindow, nullptr);
    EXPECT_EQ(Count(" SaveEditor if (length >= BUFFER_SIZE) return\n"), 1u);
    EXPECT_EQ(BufferText(), full);
}

TEST_F(Editor, AFailedClipboardWriteBeepsAndKeepsTheEditInTheBuffer) {
    Notepad notepad;
    notepad.Copy(u"abc");
    Open();
    ToTheEnd();
    NarrixTest::Type(u"!");
    // Held after the typing and before the close, so that only the save meets a busy clipboard.
    // The buffer takes "abc!" all the same, the clipboard keeps "abc", and the editor closes with
    // one beep.
    notepad.HoldClipboard();
    ASSERT_TRUE(NarrixTest::ClickCloseBox(EditorWindow));
    ASSERT_TRUE(NarrixTest::Settle());
    notepad.ReleaseClipboard();
    EXPECT_EQ(EditorWindow, nullptr);
    EXPECT_EQ(BufferText(), u"abc!");
    EXPECT_EQ(NarrixTest::ClipboardText(), u"abc");
    EXPECT_EQ(NarrixTest::Beeps(), std::vector<UINT>{MB_ICONHAND});
}

TEST_F(Editor, ASecondShiftF2BringsTheSameEditorToTheFront) {
    Notepad notepad;
    notepad.Copy(u"abc");
    Open();
    const HWND first = EditorWindow;
    ASSERT_TRUE(NarrixTest::Click(notepad.field()));
    ASSERT_TRUE(NarrixTest::Settle());
    // Shift+F2 shows something only if another window is really in front by now.
    ASSERT_EQ(GetForegroundWindow(), notepad.window());
    Hotkey(VK_F2);
    EXPECT_EQ(EditorWindow, first);
    EXPECT_EQ(GetForegroundWindow(), first);
}

}  // namespace
