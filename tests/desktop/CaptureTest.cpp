// The captures: Ctrl+C in another program (copied text, file paths, a dialog's image, the
// window's title and program), Shift+F7 (window text) and Shift+F9 (append); and the buffer's
// paste (Shift+F8) and speech (Shift+F6).
#include <cstring>

#include "ControllerSupport.h"
#include "ScenePrograms.h"

namespace {

using namespace ControllerTest;
using NarrixTest::CopyText;
using NarrixTest::Dialog;
using NarrixTest::Editor;
using NarrixTest::FileManager;

const std::u16string kTextTip =
    u"Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: Stop Speech  |  "
    u"Shift+F1 Help";
const std::u16string kSentence = u"The zebrafish swims here.";

class Captures : public ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        controller_.Start();
        ASSERT_TRUE(controller_.Running());
    }
};

TEST_F(Captures, CopiedTextIsKeptAsTheProgramCopiedItAndSpoken) {
    Editor editor;
    editor.SetText(kSentence);
    CopyCapture();
    EXPECT_EQ(BufferText(), kSentence);
    EXPECT_FALSE(ImageOnClipboard);
    EXPECT_EQ(NarrixTest::ClipboardText(), kSentence);
    EXPECT_EQ(NarrixTest::ClipboardOwner(), editor.field());  // not written by the controller
    EXPECT_EQ(TipText(), kTextTip);
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{kSentence});
    EXPECT_EQ(editor.Text(), kSentence);  // Ctrl+C reached the editor and changed nothing
}

TEST_F(Captures, ALongCopyKeepsTheBufferFullAndTheClipboardWhole) {
    Editor editor;
    std::u16string text = u"zebrafish";
    while (text.size() < 70000) text += u" hello";
    text.resize(70000);
    editor.SetText(text);
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::RealTime);
    CopyCapture();
    EXPECT_EQ(Used, 65535u);
    EXPECT_EQ(Buffer[65535], 0);
    EXPECT_EQ(BufferText(), text.substr(0, 65535));
    EXPECT_EQ(NarrixTest::ClipboardText()->size(), 70000u);
    // The speech of it starts; stopping it keeps the run short.
    ASSERT_TRUE(NarrixTest::WaitForAudio(
        [](const auto& sessions) {
            return !sessions.empty() && sessions.back().Has(NarrixTest::AudioEvent::Kind::Write);
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(NarrixVocalizeStop());
}

TEST_F(Captures, CopiedTextIsReadOnlyWithinItsMemoryWhenItLacksAnEndMark) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::u16string text;  // empty: there is no text to take
    };
    const Case cases[] = {
        {{'z', 0, 'e', 0, 'b', 0}, u"zeb"},  // three units and no 0
        {{'z', 0, 'e'}, u"z"},               // an odd byte count drops the half unit
        {{'z'}, u""},
        {{'z', 0, 0, 0, 'e', 0}, u"z"},  // up to the first 0
    };
    Editor editor;
    editor.IgnoreCopy(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        NarrixTest::Chord({VK_LCONTROL, 'C'});
        ASSERT_TRUE(NarrixTest::Settle());
        ASSERT_TRUE(NarrixTest::PutClipboardData({{CF_UNICODETEXT, c.bytes}}, editor.field()));
        ASSERT_TRUE(NarrixTest::Advance(180));
        EXPECT_EQ(BufferText(), c.text.empty() ? u"WINDOW: notes.txt - Editor\r\n"
                                                 u"PROGRAM: C:\\Programs\\Editor\\editor.exe\r\n"
                                               : c.text);
        // The append reads it the same way.
        EmptyBuffer();
        AppendText(u"zebrafish");
        Hotkey(VK_F9);
        ASSERT_TRUE(NarrixTest::PutClipboardData({{CF_UNICODETEXT, c.bytes}}, editor.field()));
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(BufferText(), c.text.empty() ? u"zebrafish" : u"zebrafish\r\n" + c.text);
    }
}

// Copied files stay on the clipboard as the file manager placed them, every format and byte (a
// cut's mark included, so that moving stays moving); the buffer holds their paths and speaks them.
// The paths would be offered as text beside them, but here only the owner may add a format.
TEST_F(Captures, FilesCopiedAsADropGiveTheirPathsAndStayPasteableAsFiles) {
    const std::vector<std::u16string> files = {u"C:\\Users\\Ann\\zebrafish.txt",
                                               u"C:\\Users\\Ann\\b.doc", u"D:\\c d\\e.png"};
    const std::u16string paths =
        u"C:\\Users\\Ann\\zebrafish.txt\r\nC:\\Users\\Ann\\b.doc\r\nD:\\c d\\e.png\r\n";
    constexpr UINT kDropEffect = 0xC0F1;  // the shell's registered "Preferred DropEffect"
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, std::vector<uint8_t>>> formats;
    };
    const Case cases[] = {
        {"drop alone", {{CF_HDROP, NarrixTest::FileDrop(files)}}},
        {"copied", {{CF_HDROP, NarrixTest::FileDrop(files)}, {kDropEffect, {1, 0, 0, 0}}}},
        {"cut", {{CF_HDROP, NarrixTest::FileDrop(files)}, {kDropEffect, {2, 0, 0, 0}}}},
    };
    FileManager manager(files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechRecord::Instance().Clear();
        NarrixTest::Chord({VK_LCONTROL, 'C'});
        ASSERT_TRUE(NarrixTest::Settle());
        ASSERT_TRUE(NarrixTest::PutClipboardData(c.formats, manager.window()));
        ASSERT_TRUE(NarrixTest::Settle());
        const DWORD sequence = NarrixTest::ClipboardSequence();
        ASSERT_TRUE(NarrixTest::Advance(180));
        EXPECT_EQ(BufferText(), paths);
        EXPECT_EQ(TipText(), u"Full file path captured  |  Shift+F1 Help");
        EXPECT_EQ(Spoken(), std::vector<std::u16string>{paths});
        std::vector<UINT> formats;
        for (const auto& [format, bytes] : c.formats) {
            formats.push_back(format);
            EXPECT_EQ(NarrixTest::ClipboardBytes(format), bytes);
        }
        EXPECT_EQ(NarrixTest::ClipboardFormats(), formats);
        EXPECT_EQ(NarrixTest::ClipboardSequence(), sequence);
        EXPECT_EQ(NarrixTest::ClipboardOwner(), manager.window());
    }
}

TEST_F(Captures, AStandardDialogWithTheFocusOnAButtonGivesItsImage) {
    Dialog dialog(u"Setup zebrafish", false, false);
    dialog.program().Paint(dialog.window(), {20, 20, 60, 40}, RGB(0, 120, 0));
    RECT rect{};
    GetWindowRect(dialog.window(), &rect);
    const NarrixTest::Pixels shown = NarrixTest::ScreenPixels(rect);
    // Ctrl+C copies nothing here; with text copied the image is still what is taken.
    for (const bool copies_text : {false, true}) {
        SCOPED_TRACE(copies_text);
        if (copies_text) {
            NarrixTest::Chord({VK_LCONTROL, 'C'});
            ASSERT_TRUE(NarrixTest::Settle());
            dialog.program().Run([&] { CopyText(dialog.window(), u"zebrafish message"); });
            ASSERT_TRUE(NarrixTest::Advance(180));
        } else {
            CopyCapture();
        }
        EXPECT_TRUE(ImageOnClipboard);
        EXPECT_EQ(Used, 0u);
        EXPECT_EQ(NarrixTest::ClipboardFormats(), std::vector<UINT>{CF_BITMAP});
        EXPECT_EQ(NarrixTest::ClipboardBitmap(), shown);
        EXPECT_EQ(TipText(), u"Window image captured  |  Shift+F1 Help");
        EXPECT_TRUE(Spoken().empty());  // nothing to speak: the buffer is empty
    }
    // Nothing textual to speak or convert; paste sends the image that is still there.
    Hotkey(VK_F6);
    EXPECT_EQ(NarrixTest::Beeps(), std::vector<UINT>{MB_ICONHAND});
}

TEST_F(Captures, ADialogWithTheFocusInATextFieldGivesTheCopiedText) {
    Dialog dialog(u"Setup", false, true);
    dialog.program().Run([&] { CopyText(dialog.field(), u"zebrafish field"); });
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    dialog.program().Run([&] { CopyText(dialog.field(), u"copied zebrafish"); });
    ASSERT_TRUE(NarrixTest::Advance(180));
    EXPECT_EQ(BufferText(), u"copied zebrafish");
    EXPECT_FALSE(ImageOnClipboard);
}

TEST_F(Captures, AProgramThatCopiesNothingGivesItsWindowAndProgram) {
    struct Case {
        const char* name;
        std::u16string title;
        bool refuses_queries;
        std::u16string expected;
    };
    const Case cases[] = {
        {"titled", u"zebrafish.txt - Viewer", false,
         u"WINDOW: zebrafish.txt - Viewer\r\nPROGRAM: C:\\Programs\\Viewer\\viewer.exe\r\n"},
        {"untitled", u"", false,
         u"WINDOW: (untitled)\r\nPROGRAM: C:\\Programs\\Viewer\\viewer.exe\r\n"},
        {"elevated", u"Admin zebrafish", true, u"WINDOW: Admin zebrafish\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NarrixTest::Program viewer(u"C:\\Programs\\Viewer\\viewer.exe", c.refuses_queries);
        const HWND window = viewer.Create(u"Viewer", c.title, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        const HWND pane = viewer.Create(u"Pane", u"", WS_CHILD | WS_VISIBLE, window, 4);
        viewer.Focus(pane);  // the window information is the root window's
        CopyCaptureOfNothing();
        EXPECT_EQ(BufferText(), c.expected);
        EXPECT_EQ(NarrixTest::ClipboardText(), c.expected);
        EXPECT_EQ(TipText(), u"Window information captured  |  Shift+F1 Help");
    }
}

// A program that has not copied by 180 ms and is not busy copied nothing: a moment later, not a
// second later, the window information.
TEST_F(Captures, AResponsiveProgramThatCopiedNothingGetsItsWindowInformationAtOnce) {
    Editor editor;
    editor.IgnoreCopy(true);
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(180));
    EXPECT_FALSE(TipShown());  // it answered; one look more decides
    ASSERT_TRUE(NarrixTest::Advance(50));
    const std::u16string information =
        u"WINDOW: notes.txt - Editor\r\nPROGRAM: C:\\Programs\\Editor\\editor.exe\r\n";
    EXPECT_EQ(BufferText(), information);
    EXPECT_EQ(NarrixTest::ClipboardText(), information);  // nothing was copied: it goes there
    EXPECT_EQ(TipText(), u"Window information captured  |  Shift+F1 Help");
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{information});
    editor.program().Run([&] { CopyText(editor.field(), u"too late zebrafish"); });
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), information);
}

// A program still busy with its input at 180 ms is waited for, up to a second after Ctrl+C; its
// copy is taken when it lands.
TEST_F(Captures, ABusyProgramsCopyWithinASecondIsTaken) {
    Editor editor;
    editor.SetText(u"late zebrafish");
    editor.program().Freeze();  // busy: the Ctrl+C waits in its queue
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(180));
    ASSERT_TRUE(NarrixTest::Advance(420));
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 1u);
    editor.program().Thaw();  // answers, then copies
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"late zebrafish");
    EXPECT_EQ(TipText(), kTextTip);
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{u"late zebrafish"});
    ASSERT_TRUE(NarrixTest::Advance(1000));
    EXPECT_EQ(Spoken().size(), 1u);  // once
}

// While the capture waits for a busy program, another program's write is not its copy: the
// window information is taken a second after Ctrl+C, and the other program's text stays on the
// clipboard, unread.
TEST_F(Captures, AnotherProgramsWriteWhileABusyProgramIsAwaitedIsNotTaken) {
    Editor editor;
    editor.SetText(u"zebrafish");
    editor.IgnoreCopy(true);
    NarrixTest::Program hidden(u"C:\\Programs\\vault.exe");
    const HWND vault = hidden.Create(u"Vault", u"", WS_OVERLAPPED);
    editor.Activate();
    editor.program().Freeze();
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(400));
    hidden.Run([&] { CopyText(vault, u"vault password"); });
    ASSERT_TRUE(NarrixTest::Advance(599));
    EXPECT_FALSE(TipShown());
    ASSERT_TRUE(NarrixTest::Advance(1));
    const std::u16string information =
        u"WINDOW: notes.txt - Editor\r\nPROGRAM: C:\\Programs\\Editor\\editor.exe\r\n";
    EXPECT_EQ(BufferText(), information);
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{information});
    EXPECT_EQ(NarrixTest::ClipboardText(), u"vault password");
    editor.program().Thaw();
    ASSERT_TRUE(NarrixTest::Settle());
}

// Hotkeys are handled in the order they come: a copy pending when one arrives is still captured
// at its 180 ms, after the hotkey's own work.
TEST_F(Captures, AHotkeyRightAfterCtrlCLeavesTheCopyCaptureToItsTime) {
    Editor editor;
    editor.SetText(u"old zebrafish");
    CopyCapture();
    ASSERT_EQ(BufferText(), u"old zebrafish");
    editor.IgnoreCopy(true);  // the test copies for it, 100 ms after Ctrl+C

    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(50));
    Hotkey(VK_F6);  // speaks the buffer as it is
    ASSERT_TRUE(NarrixTest::Advance(50));
    editor.program().Run([&] { CopyText(editor.field(), u"new zebrafish"); });
    ASSERT_TRUE(NarrixTest::Advance(80));
    EXPECT_EQ(BufferText(), u"new zebrafish");
    EXPECT_EQ(Spoken(),
              (std::vector<std::u16string>{u"old zebrafish", u"old zebrafish", u"new zebrafish"}));

    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(50));
    Hotkey(VK_F1);
    ASSERT_TRUE(NarrixTest::Advance(50));
    editor.program().Run([&] { CopyText(editor.field(), u"help zebrafish"); });
    ASSERT_TRUE(NarrixTest::Advance(80));
    EXPECT_EQ(BufferText(), u"help zebrafish");
    EXPECT_EQ(Spoken().back(), u"help zebrafish");
}

// A copy without text (a program's own format, an image) gives the window information in the
// buffer and in speech, and stays on the clipboard as the program placed it.
TEST_F(Captures, ACopyWithoutTextGivesTheWindowInformationAndStaysOnTheClipboard) {
    NarrixTest::Program drawing(u"C:\\Programs\\Draw\\draw.exe");
    const HWND window =
        drawing.Create(u"Canvas", u"zebrafish.svg - Draw", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    drawing.Paint(window, {0, 0, 30, 20}, RGB(200, 10, 10));
    const std::u16string information =
        u"WINDOW: zebrafish.svg - Draw\r\nPROGRAM: C:\\Programs\\Draw\\draw.exe\r\n";
    const std::vector<uint8_t> drawing_bytes = {1, 2, 3};
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "image" : "own format");
        SpeechRecord::Instance().Clear();
        NarrixTest::Chord({VK_LCONTROL, 'C'});
        ASSERT_TRUE(NarrixTest::Settle());
        if (image) {
            drawing.Run([&] {
                const HDC screen = GetDC(nullptr);
                const HDC memory = CreateCompatibleDC(screen);
                const HBITMAP bitmap = CreateCompatibleBitmap(screen, 30, 20);
                const HGDIOBJ previous = SelectObject(memory, bitmap);
                RECT rect{};
                GetWindowRect(window, &rect);
                BitBlt(memory, 0, 0, 30, 20, screen, rect.left, rect.top, SRCCOPY);
                SelectObject(memory, previous);
                DeleteDC(memory);
                ReleaseDC(nullptr, screen);
                const HGLOBAL own = GlobalAlloc(GMEM_MOVEABLE, drawing_bytes.size());
                std::memcpy(GlobalLock(own), drawing_bytes.data(), drawing_bytes.size());
                GlobalUnlock(own);
                OpenClipboard(window);
                EmptyClipboard();
                SetClipboardData(CF_BITMAP, bitmap);
                SetClipboardData(0xC123, own);
                CloseClipboard();
            });
        } else {
            ASSERT_TRUE(NarrixTest::PutClipboardData({{0xC123, drawing_bytes}}, window));
        }
        ASSERT_TRUE(NarrixTest::Settle());
        const std::vector<UINT> formats = NarrixTest::ClipboardFormats();
        const std::optional<NarrixTest::Pixels> pixels = NarrixTest::ClipboardBitmap();
        EXPECT_EQ(pixels.has_value(), image);
        ASSERT_TRUE(NarrixTest::Advance(180));
        EXPECT_EQ(BufferText(), information);
        EXPECT_EQ(TipText(), u"Window information captured  |  Shift+F1 Help");
        EXPECT_EQ(Spoken(), std::vector<std::u16string>{information});
        EXPECT_EQ(NarrixTest::ClipboardFormats(), formats);
        EXPECT_EQ(NarrixTest::ClipboardBytes(0xC123), drawing_bytes);
        EXPECT_EQ(NarrixTest::ClipboardBitmap(), pixels);
        EXPECT_EQ(NarrixTest::ClipboardOwner(), window);
    }
}

TEST_F(Captures, AClipboardHeldOpenFallsThroughToNothing) {
    Editor editor;
    editor.SetText(kSentence);
    editor.IgnoreCopy(true);
    NarrixTest::Program holder(u"C:\\Programs\\holder.exe");
    const HWND window = holder.Create(u"Holder", u"", WS_OVERLAPPED);
    holder.Run([&] { ASSERT_TRUE(OpenClipboard(window)); });
    editor.Activate();
    const DWORD sequence = NarrixTest::ClipboardSequence();
    CopyCaptureOfNothing();
    // Each step that needs the clipboard fails; the window information, last, is in the buffer
    // but cannot be written, so nothing is acknowledged.
    EXPECT_EQ(BufferText(),
              u"WINDOW: notes.txt - Editor\r\nPROGRAM: C:\\Programs\\Editor\\editor.exe\r\n");
    EXPECT_EQ(NarrixTest::ClipboardSequence(), sequence);
    EXPECT_FALSE(TipShown());
    EXPECT_TRUE(Spoken().empty());
    holder.Run([&] { CloseClipboard(); });
}

TEST_F(Captures, WindowTextListsTheVisibleChildrenButNeverAPasswordOrAHungOne) {
    Dialog dialog(u"Sign in to zebrafish", true, true);
    dialog.SetFieldText(u"secret zebrafish password");
    NarrixTest::Program frozen(u"C:\\Programs\\frozen.exe");
    const HWND hung =
        frozen.Create(u"Gauge", u"zebrafish gauge", WS_CHILD | WS_VISIBLE, dialog.window(), 9);
    frozen.Freeze();
    Hotkey(VK_F7);
    ASSERT_TRUE(NarrixTest::Advance(200));  // the hung child gets its time to answer, no more
    const std::u16string expected =
        u"WINDOW: Sign in to zebrafish\r\n[Static] User name:\r\n[Button] OK\r\n";
    EXPECT_EQ(BufferText(), expected);
    EXPECT_EQ(NarrixTest::ClipboardText(), expected);
    EXPECT_EQ(TipText(),
              u"Window text captured  | Space Bar: Toggle Speech Speech (stop and start) |  Esc: "
              u"Stop Speech  |  Shift+F1 Help");
    // Hung for five seconds: skipped at once the next time.
    ASSERT_TRUE(NarrixTest::Advance(5000));
    const uint64_t before = NarrixTest::Now();
    Hotkey(VK_F7);
    EXPECT_EQ(NarrixTest::Now(), before);
    EXPECT_EQ(BufferText(), expected);
    frozen.Thaw();
    (void)hung;
}

// ES_PASSWORD hides a password in "Edit" and the rich edit classes, in any case, and in a field
// of any other class that says it shows a password character; to other classes the bit means
// something else, and they are read.
TEST_F(Captures, WindowTextNeverReadsAPasswordFieldButReadsOtherClassesWithTheSameBit) {
    Dialog dialog(u"Sign in to zebrafish", false, false);
    NarrixTest::Program& program = dialog.program();
    int id = 10;
    for (const char16_t* name : {u"Edit", u"EDIT", u"RichEdit", u"RichEdit20A", u"RichEdit20W",
                                 u"RICHEDIT50W", u"RICHEDIT60W"}) {
        program.Create(name, u"zebrafish secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD,
                       dialog.window(), id++);
    }
    program.Create(u"WindowsForms10.EDIT.app.0", u"zebrafish secret",
                   WS_CHILD | WS_VISIBLE | ES_PASSWORD, dialog.window(), id++,
                   [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
                       if (message != EM_GETPASSWORDCHAR) return false;
                       result = u'*';
                       return true;
                   });
    for (const char16_t* name : {u"CreditNote", u"Button", u"TMaskEdit"}) {
        program.Create(name, u"Remember me", WS_CHILD | WS_VISIBLE | ES_PASSWORD, dialog.window(),
                       id++);
    }
    program.Create(u"RichEdit20W", u"Terms", WS_CHILD | WS_VISIBLE, dialog.window(), id++);
    Hotkey(VK_F7);
    EXPECT_EQ(BufferText(),
              u"WINDOW: Sign in to zebrafish\r\n[Static] User name:\r\n[Button] OK\r\n"
              u"[CreditNote] Remember me\r\n[Button] Remember me\r\n[TMaskEdit] Remember me\r\n"
              u"[RichEdit20W] Terms\r\n");
    EXPECT_EQ(NarrixTest::ClipboardText(), BufferText());
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{BufferText()});
}

// Each child gets its 200 ms, however many are slow: the one that answers after five slow ones
// is read. The keyboard hook is served all the while.
TEST_F(Captures, SlowChildrenEachGetTheirTimeAndNeverCostTheKeyboardHook) {
    NarrixTest::Program slow(u"C:\\Programs\\slow.exe");
    const HWND window = slow.Create(u"Slow", u"Slow zebrafish", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    for (int i = 1; i <= 5; ++i) {
        slow.Create(u"Gauge", u"zebrafish gauge", WS_CHILD | WS_VISIBLE, window, i);
    }
    NarrixTest::Program quick(u"C:\\Programs\\quick.exe");
    quick.Create(u"Label", u"quick zebrafish", WS_CHILD | WS_VISIBLE, window, 6);
    slow.Freeze();  // answers nothing, and is not hung yet: each child takes the whole wait
    Hotkey(VK_F7);
    // Keys pressed meanwhile are answered by the hook at once.
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count("MainProc case MSG_COPY:\n"), 0u);  // posted, handled after the capture
    ASSERT_TRUE(NarrixTest::Advance(999));
    EXPECT_FALSE(TipShown());  // five children of 200 ms each
    ASSERT_TRUE(NarrixTest::Advance(1));
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(BufferText(), u"WINDOW: Slow zebrafish\r\n[Label] quick zebrafish\r\n");
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 1u);
    EXPECT_EQ(Count("MainProc case MSG_COPY:\n"), 1u);
    EXPECT_EQ(Count("wWinMain  keyboard observer lost, installed again\n"), 0u);
    slow.Thaw();
}

// A child's text longer than the capture reads is cut before a surrogate pair, never through it:
// the capture stays speakable.
TEST_F(Captures, AChildTextCutAtItsLimitKeepsNoHalfOfAPair) {
    NarrixTest::Program viewer(u"C:\\Programs\\viewer.exe");
    const HWND window = viewer.Create(u"Viewer", u"zebrafish", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const std::u16string text =
        std::u16string(2046, u'a') + u"\U0001F41F tail";  // the pair at 2046
    viewer.Create(u"Label", text, WS_CHILD | WS_VISIBLE, window, 1);
    Hotkey(VK_F7);
    const std::u16string expected =
        u"WINDOW: zebrafish\r\n[Label] " + std::u16string(2046, u'a') + u"\r\n";
    EXPECT_EQ(BufferText(), expected);
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{expected});
    ASSERT_TRUE(NarrixTest::WaitFor(
        [] { return NarrixVocalizeQueuedTexts() == 0 && !NarrixVocalizeIsBusy(); }));
    EXPECT_EQ(NarrixTest::AudioSessions().size(), 1u);  // spoken, not dropped
}

TEST_F(Captures, WindowTextBeepsWhenTheClipboardCannotBeWritten) {
    Editor editor(u"zebrafish notes");
    NarrixTest::Program holder(u"C:\\Programs\\holder.exe");
    const HWND window = holder.Create(u"Holder", u"", WS_OVERLAPPED);
    holder.Run([&] { ASSERT_TRUE(OpenClipboard(window)); });
    editor.Activate();
    Hotkey(VK_F7);
    EXPECT_EQ(NarrixTest::Beeps(), std::vector<UINT>{MB_ICONHAND});
    EXPECT_EQ(BufferText(), u"WINDOW: zebrafish notes\r\n");
    holder.Run([&] { CloseClipboard(); });
}

TEST_F(Captures, TwoAppendsWithinTheTimeLimitAreJoinedOnNewLines) {
    Editor editor;
    editor.SetText(u"first zebrafish");
    Hotkey(VK_F9);
    ASSERT_TRUE(NarrixTest::Advance(1500));
    editor.SetText(u"second zebrafish");
    Hotkey(VK_F9);
    EXPECT_EQ(BufferText(), u"first zebrafish\r\nsecond zebrafish");
    EXPECT_EQ(NarrixTest::ClipboardText(), u"first zebrafish\r\nsecond zebrafish");
    EXPECT_EQ(Spoken(), (std::vector<std::u16string>{u"first zebrafish", u"\r\nsecond zebrafish"}));
    EXPECT_EQ(TipText(), u"Selection appended | Shift+F1 Help");
    EXPECT_EQ(editor.Text(), u"second zebrafish");  // the editor saw a plain Ctrl+C
    // Shift, which the user still holds for the hotkey, is down again afterwards.
    editor.SetText(u"third zebrafish");
    NarrixTest::KeyDown(VK_LSHIFT);
    NarrixTest::Press(VK_F9);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    NarrixTest::KeyUp(VK_LSHIFT);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"first zebrafish\r\nsecond zebrafish\r\nthird zebrafish");
}

TEST_F(Captures, AnAppendPutsBackOnlyTheShiftKeyStillHeld) {
    Editor editor;
    const auto shift_down = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
    // Shift tapped quickly: let go before the append runs.
    editor.SetText(u"first zebrafish");
    NarrixTest::Chord({VK_LSHIFT, VK_F9});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"first zebrafish");
    EXPECT_FALSE(shift_down(VK_SHIFT));

    // The right Shift held: that one goes up for the copy and down again, the left stays up.
    editor.SetText(u"second zebrafish");
    NarrixTest::KeyDown(VK_RSHIFT);
    NarrixTest::Press(VK_F9);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"first zebrafish\r\nsecond zebrafish");
    EXPECT_TRUE(shift_down(VK_RSHIFT));
    EXPECT_FALSE(shift_down(VK_LSHIFT));
    NarrixTest::KeyUp(VK_RSHIFT);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_FALSE(shift_down(VK_SHIFT));

    // Shift let go while the append is on its way: its own Shift down is dropped.
    editor.SetText(u"third zebrafish");
    const std::string starts = "MainProc case WM_HOTKEY:case HOT_APPEND: b StartAppendCapture\n";
    NarrixTest::HoldAtDebugMessage(starts);
    NarrixTest::KeyDown(VK_LSHIFT);
    NarrixTest::Press(VK_F9);
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAtDebugMessage(starts, kSafety));
    NarrixTest::KeyUp(VK_LSHIFT);  // reaches the hook only after the append has read the keys
    NarrixTest::ReleaseDebugMessage(starts);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"first zebrafish\r\nsecond zebrafish\r\nthird zebrafish");
    EXPECT_FALSE(shift_down(VK_SHIFT));
    NarrixTest::Type(u"x");
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(editor.Text(), u"x");  // small: Shift is up
}

// An append whose copy lands after the user's own Ctrl+C: the append joins the new text to the
// old and puts both on the clipboard, and the copy capture then takes that.
TEST_F(Captures, AnAppendMeetingACopyKeepsTheOldTextBeforeTheNew) {
    Editor editor;
    editor.SetText(u"old zebrafish");
    CopyCapture();
    ASSERT_EQ(BufferText(), u"old zebrafish");
    editor.IgnoreCopy(true);  // slow: its copy lands 100 ms after the Ctrl+C
    Hotkey(VK_F9);
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(100));
    editor.program().Run([&] { CopyText(editor.field(), u"new zebrafish"); });
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"old zebrafish\r\nnew zebrafish");
    ASSERT_TRUE(NarrixTest::Advance(80));
    EXPECT_EQ(BufferText(), u"old zebrafish\r\nnew zebrafish");
    EXPECT_EQ(NarrixTest::ClipboardText(), u"old zebrafish\r\nnew zebrafish");
}

TEST_F(Captures, AnAppendIsDroppedForAnotherWindowAnImageOrALateCopy) {
    Editor editor;
    editor.SetText(u"zebrafish");
    CopyCapture();
    ASSERT_EQ(BufferText(), u"zebrafish");
    editor.IgnoreCopy(true);

    // The foreground changed before the copy arrived.
    Hotkey(VK_F9);
    Editor other(u"other - Editor");
    editor.program().Run([&] { CopyText(editor.field(), u"late zebrafish"); });
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"zebrafish");

    // An image is never appended.
    editor.Activate();
    Hotkey(VK_F9);
    editor.program().Run([&] {
        const HDC screen = GetDC(nullptr);
        const HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
        ReleaseDC(nullptr, screen);
        OpenClipboard(editor.field());
        EmptyClipboard();
        SetClipboardData(CF_BITMAP, bitmap);
        CloseClipboard();
    });
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"zebrafish");

    // A program that ignores Ctrl+C: the append waits, and the next change after two seconds
    // drops it.
    Hotkey(VK_F9);
    ASSERT_TRUE(NarrixTest::Advance(2001));
    editor.program().Run([&] { CopyText(editor.field(), u"much later zebrafish"); });
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"zebrafish");
    EXPECT_FALSE(AppendPending);
}

TEST_F(Captures, APendingAppendEndsWhenTheControllerWritesTheClipboard) {
    Editor editor(u"zebrafish notes");
    editor.SetText(u"some text");
    editor.IgnoreCopy(true);  // the append's copy never comes
    const std::u16string window_text = u"WINDOW: zebrafish notes\r\n[Edit] some text\r\n";
    Hotkey(VK_F9);
    ASSERT_TRUE(AppendPending);
    Hotkey(VK_F7);
    EXPECT_FALSE(AppendPending);
    EXPECT_EQ(BufferText(), window_text);
    EXPECT_EQ(NarrixTest::ClipboardText(), window_text);
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{window_text});
    // The paste's write of the buffer ends it too.
    Hotkey(VK_F9);
    ASSERT_TRUE(AppendPending);
    Hotkey(VK_F8);
    EXPECT_FALSE(AppendPending);
    EXPECT_EQ(BufferText(), window_text);
    EXPECT_EQ(NarrixTest::ClipboardText(), window_text);
    EXPECT_EQ(Spoken().size(), 1u);
}

TEST_F(Captures, PasteWritesTheBufferAndSendsCtrlV) {
    Editor source;
    source.SetText(u"pasted zebrafish");
    CopyCapture();
    Editor target(u"target - Editor");
    target.SetText(u"", false);
    NarrixTest::PutClipboardText(u"something else");
    const DWORD sequence = NarrixTest::ClipboardSequence();
    Hotkey(VK_F8);
    EXPECT_EQ(target.Text(), u"pasted zebrafish");
    EXPECT_NE(NarrixTest::ClipboardSequence(), sequence);  // written again first
    EXPECT_EQ(NarrixTest::ClipboardText(), u"pasted zebrafish");
}

TEST_F(Captures, PasteAfterAnImageSendsItOnlyWhileTheImageIsThere) {
    Dialog dialog(u"zebrafish", false, false);
    CopyCapture();
    ASSERT_TRUE(ImageOnClipboard);
    Editor target;
    const DWORD sequence = NarrixTest::ClipboardSequence();
    Hotkey(VK_F8);
    EXPECT_EQ(NarrixTest::ClipboardSequence(), sequence);  // the image stays as it is
    EXPECT_TRUE(NarrixTest::Beeps().empty());
    NarrixTest::PutClipboardText(u"zebrafish text");
    Hotkey(VK_F8);
    EXPECT_EQ(NarrixTest::Beeps(), std::vector<UINT>{MB_ICONHAND});
    EXPECT_EQ(target.Text(), u"");
}

TEST_F(Captures, SpeakingTheBufferBeepsWhenThereIsNothingToSpeak) {
    Hotkey(VK_F6);
    EXPECT_EQ(NarrixTest::Beeps(), std::vector<UINT>{MB_ICONHAND});
    EXPECT_TRUE(Spoken().empty());
    Editor editor;
    editor.SetText(kSentence);
    CopyCapture();
    SpeechRecord::Instance().Clear();
    Hotkey(VK_F6);
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{kSentence});
    EXPECT_EQ(NarrixTest::Beeps().size(), 1u);
}

}  // namespace
