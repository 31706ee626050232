// The case converter (Shift+F3), used as the user uses it on the simulated desktop.
#include "WindowsSupport.h"

namespace {

using namespace ControllerTest;

const std::u16string kConverted = u"Case converted | Shift+F1 Help";
const std::u16string kPrompt =
    u"Convert captured text\r\nA = ALL CAPITALS     N = no capitals\r\nI = Initial Capitals     "
    u"Esc = Cancel";

class Case : public ControllerTestBase {
protected:
    // Being apart from SetUp, this lets a test write registry settings before the controller reads
    // them. A failed ASSERT leaves this function only; the calling test goes on.
    void Start() {
        controller_.Start();
        ASSERT_TRUE(controller_.Running());
    }
    void Open() {
        Hotkey(VK_F3);
        ASSERT_NE(CaseWindow, nullptr);
    }
};

TEST_F(Case, ThePromptOpensCentredOnThePointerAndDrawsItsText) {
    Start();
    Notepad notepad;
    notepad.Copy(u"text");
    NarrixTest::MoveMouse(600, 500);
    Open();
    EXPECT_EQ(ClassOf(CaseWindow), u"NarrixCase");
    EXPECT_EQ(TextOf(CaseWindow), u"Narrix Case Conversion");
    EXPECT_EQ(StyleOf(CaseWindow), WS_POPUP | WS_BORDER | WS_VISIBLE);
    EXPECT_EQ(ExStyleOf(CaseWindow), WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    RECT rect{};
    GetWindowRect(CaseWindow, &rect);
    // The prompt is 420 x 120 and centred on the pointer at (600, 500): 600 - 210 = 390 and 500 -
    // 60 = 440. Its one-pixel border leaves the 418 x 118 client area expected for the drawn text
    // below.
    EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<LONG>({390, 440, 810, 560}));
    EXPECT_EQ(GetForegroundWindow(), CaseWindow);
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(CaseWindow, nullptr), &info));
    EXPECT_EQ(info.hwndFocus, CaseWindow);

    // DT_VCENTER acts only on a single line: the three lines start at the top, each centred.
    const auto drawn = NarrixTest::DrawnTexts(CaseWindow);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, kPrompt);
    EXPECT_EQ(drawn[0].format, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    EXPECT_EQ(std::vector<LONG>({drawn[0].rect.left, drawn[0].rect.top, drawn[0].rect.right,
                                 drawn[0].rect.bottom}),
              std::vector<LONG>({0, 0, 418, 118}));
    ASSERT_EQ(drawn[0].lines.size(), 3u);
    EXPECT_EQ(drawn[0].lines[0].text, u"Convert captured text");
    // The first line has 21 characters of 8 pixels, so it starts at (418 - 168) / 2 = 125. Lines
    // are 16 pixels apart, which puts the third at y = 32.
    EXPECT_EQ(drawn[0].lines[0].at.x, (418 - 21 * 8) / 2);
    EXPECT_EQ(drawn[0].lines[2].text, u"I = Initial Capitals     Esc = Cancel");
    EXPECT_EQ(drawn[0].lines[2].at.y, 32);

    // Near the top left corner the prompt lies partly off the screen.
    NarrixTest::Press(VK_ESCAPE);
    NarrixTest::MoveMouse(10, 10);
    Open();
    GetWindowRect(CaseWindow, &rect);
    // The position is not clamped to the screen: 10 - 210 = -200 and 10 - 60 = -50.
    EXPECT_EQ(rect.left, -200);
    EXPECT_EQ(rect.top, -50);
}

TEST_F(Case, EachKeyConvertsTheBufferAndTheClipboardAndShowsTheTip) {
    Start();
    Notepad notepad;
    struct Conversion {
        std::u16string text;
        // The list refers to an array that lives as long as the table built below; a copied
        // Conversion would still point at that array.
        std::initializer_list<WORD> keys;  // pressed one after the other
        std::u16string converted;
    };
    // With I, a letter after a space, apostrophe, hyphen or symbol becomes a capital, while a
    // digit continues the word: "x2y" gives "X2y" and "3rd" stays. The Caps Lock rows press it a
    // second time so that the next row starts with it off.
    const Conversion conversions[] = {
        {u"hello WORLD", {'I'}, u"Hello World"},
        {u"don't stop well-known 3rd x2y o'neil", {'I'}, u"Don'T Stop Well-Known 3rd X2y O'Neil"},
        {u"\u00c9COLE", {'N'}, u"\u00e9cole"},
        // No SS for the sharp s, and the dotless i keeps its form.
        {u"\u00e9cole stra\u00dfe \u0131", {'A'}, u"\u00c9COLE STRA\u00dfE \u0131"},
        {u"\u00c9COLE \u0394\u0395\u039b\u03a4\u0391",
         {'I'},
         u"\u00c9cole \u0394\u03b5\u03bb\u03c4\u03b1"},
        // An accent written after its letter continues the word; a letter beyond the basic
        // plane is one character, and a capital one; a symbol there is not a letter.
        {u"e\u0301COLE d'\u00c9T\u00c9 \U00010400\U00010400x \U0001F41Ffish", {'I'},
         u"E\u0301cole D'\u00c9t\u00e9 \U00010400\U00010428x \U0001F41FFish"},
        {u"Mixed Case", {VK_CAPITAL, 'A', VK_CAPITAL}, u"MIXED CASE"},  // Caps Lock: "A" is "a"
        {u"mixed case", {VK_CAPITAL, 'N', VK_CAPITAL}, u"mixed case"},
    };
    for (const Conversion& c : conversions) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        notepad.Copy(c.text);
        NarrixTest::MoveMouse(700, 500);  // the capture's tip goes
        ASSERT_TRUE(NarrixTest::Advance(30));
        Open();
        // Copying the text already had it spoken, so the record is emptied here to leave just the
        // speech of the conversion.
        SpeechRecord::Instance().Clear();
        for (WORD key : c.keys) {
            NarrixTest::Press(key);
        }
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(CaseWindow, nullptr);
        EXPECT_EQ(BufferText(), c.converted);
        EXPECT_EQ(NarrixTest::ClipboardText(), c.converted);
        EXPECT_EQ(ShownTip(), kConverted);
        // SpeakAfter is on by default: the converted buffer is spoken.
        EXPECT_EQ(Spoken(), std::vector<std::u16string>{c.converted});
    }
    EXPECT_TRUE(NarrixTest::Beeps().empty());
}

TEST_F(Case, OtherKeysEscAndCloseCancelWithoutConverting) {
    Start();
    Notepad notepad;
    notepad.Copy(u"Keep Me");
    // The sequence number moves with every clipboard write, so it would reveal even a rewrite of
    // the same text.
    const DWORD sequence = NarrixTest::ClipboardSequence();
    NarrixTest::MoveMouse(700, 500);
    ASSERT_TRUE(NarrixTest::Advance(30));
    // A letter that is no choice, a digit and Esc: each closes the prompt, so each round opens a
    // new one.
    for (WORD key : {WORD('X'), WORD('7'), WORD(VK_ESCAPE)}) {
        Open();
        NarrixTest::Press(VK_F5);  // a key that types nothing leaves the prompt open
        ASSERT_TRUE(NarrixTest::Settle());
        ASSERT_NE(CaseWindow, nullptr);
        NarrixTest::Press(key);
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(CaseWindow, nullptr);
    }
    Open();
    SendMessageW(CaseWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(CaseWindow, nullptr);
    EXPECT_EQ(BufferText(), u"Keep Me");
    EXPECT_EQ(NarrixTest::ClipboardSequence(), sequence);
    EXPECT_EQ(ShownTip(), u"");
}

TEST_F(Case, AnEmptyBufferOrAnImageBeepsAndOpensNothing) {
    Start();
    // Hotkey is used directly, since Open asserts that a prompt appears.
    Hotkey(VK_F3);
    EXPECT_EQ(FindTopLevel(u"NarrixCase"), nullptr);
    CaptureDialogImage();
    Hotkey(VK_F3);
    EXPECT_EQ(FindTopLevel(u"NarrixCase"), nullptr);
    EXPECT_EQ(NarrixTest::Beeps(), (std::vector<UINT>{MB_ICONHAND, MB_ICONHAND}));
}

TEST_F(Case, ASecondShiftF3BringsThePromptBackWithTheFocus) {
    Start();
    Notepad notepad;
    notepad.Copy(u"abc");
    Open();
    const HWND first = CaseWindow;
    ASSERT_TRUE(NarrixTest::Click(notepad.field(), {5, 5}));  // beside the prompt
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_EQ(GetForegroundWindow(), notepad.window());
    EXPECT_NE(CaseWindow, nullptr);  // losing the focus does not close it
    Hotkey(VK_F3);
    // The same handle shows that the open prompt was reused. The A pressed next reaches it only if
    // the keyboard focus came back too.
    EXPECT_EQ(CaseWindow, first);
    EXPECT_EQ(GetForegroundWindow(), first);
    NarrixTest::Press('A');
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(BufferText(), u"ABC");
}

TEST_F(Case, TheSpokenAcknowledgmentComesBeforeTheConvertedText) {
    // Written before Start, because the controller takes its settings from the registry when it
    // starts.
    ASSERT_TRUE(
        NarrixTest::SetRegistryValue(u"Software\\Narrix", u"VoiceTip", NarrixTest::DwordData(1)));
    Start();
    // Without a speech callback the record is never installed, and Spoken would stay empty.
    ASSERT_NE(TavixSpeechCallback, nullptr);
    Notepad notepad;
    notepad.Copy(u"loud");
    Open();
    SpeechRecord::Instance().Clear();
    NarrixTest::Press('A');
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Spoken(), (std::vector<std::u16string>{kConverted, u"LOUD"}));
}

TEST_F(Case, AFailedClipboardWriteConvertsTheBufferWithoutATip) {
    Start();
    Notepad notepad;
    notepad.Copy(u"quiet");
    NarrixTest::MoveMouse(700, 500);
    ASSERT_TRUE(NarrixTest::Advance(30));
    Open();
    // Held only once the prompt is open, so the copy before it succeeds and just the write of the
    // converted text fails. The buffer then has "QUIET" while the clipboard keeps "quiet"; unlike
    // a failed save in the editor, this gives no beep.
    notepad.HoldClipboard();
    NarrixTest::Press('A');
    ASSERT_TRUE(NarrixTest::Settle());
    notepad.ReleaseClipboard();
    EXPECT_EQ(BufferText(), u"QUIET");
    EXPECT_EQ(NarrixTest::ClipboardText(), u"quiet");
    EXPECT_EQ(ShownTip(), u"");
    EXPECT_TRUE(NarrixTest::Beeps().empty());
}

}  // namespace
