// Acknowledgment tips: where the tip opens, when it goes, and what is spoken with which settings.
#include <mutex>

#include "ControllerSupport.h"
#include "ScenePrograms.h"

namespace {

using namespace ControllerTest;
using NarrixTest::CopyText;
using NarrixTest::Dialog;
using NarrixTest::Editor;
using NarrixTest::FileManager;

// 41 characters, so the width below is 41 * 7 + 22 = 309 pixels. The expected corners are worked
// out from it, so they follow any change of this text.
const std::u16string kFilesTip = u"Full file path captured  |  Shift+F1 Help";
// The layer's default GUI font: 7 x 15 pixels a unit; the tip adds 22 and 12 to its text.
const int kTipWidth = static_cast<int>(kFilesTip.size()) * 7 + 22;
constexpr int kTipHeight = 15 + 12;

// The tests start the controller, make a capture with CaptureFiles or CopyCapture, then compare
// the real tip window and the list of spoken texts with what is expected. Time passes only where a
// test calls Advance on the simulated clock.
class Tips : public ControllerTestBase {
protected:
    // Read anew on each call, in screen coordinates, because the tip moves and changes its size
    // between captures.
    RECT TipRect() {
        RECT rect{};
        GetWindowRect(Tip(), &rect);
        return rect;
    }
    // A file drop copied in a file manager: a capture whose tip is kFilesTip.
    void CaptureFiles() {
        // The file manager is made by the first capture and used again by later ones, so a test
        // can make several captures from the same window.
        if (!files_)
            files_ = std::make_unique<FileManager>(std::vector<std::u16string>{u"C:\\zebrafish"});
        CopyCapture();
    }
    // Empty until the first CaptureFiles. A test that starts the controller more than once resets
    // it between the runs.
    std::unique_ptr<FileManager> files_;
};

TEST_F(Tips, OpenBesideThePointerAndTurnAwayFromTheWorkAreaEdges) {
    controller_.Start();
    // A small work area with round numbers, so that the tip's 309 x 27 pixels reach past an edge
    // in the last two cases.
    NarrixTest::SetWorkArea({0, 0, 1000, 800});
    struct Case {
        const char* name;
        POINT pointer;
        POINT corner;
    };
    // The tip normally opens 18 pixels right of and below the pointer. At x = 900 it would end at
    // 900 + 18 + 309 = 1227, past 1000, so it turns to the left: 900 - 309 - 12 = 579. At y = 799
    // it would end at 844, past 800, so it turns upwards: 799 - 27 - 12 = 760. Each axis turns on
    // its own.
    const Case cases[] = {
        {"middle", {400, 300}, {418, 318}},
        {"left edge", {0, 300}, {18, 318}},
        {"right edge", {900, 300}, {900 - kTipWidth - 12, 318}},
        {"bottom right corner", {999, 799}, {999 - kTipWidth - 12, 799 - kTipHeight - 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer is placed before the capture, since the tip takes its corner from where the
        // pointer is when it opens.
        NarrixTest::MoveMouse(c.pointer.x, c.pointer.y);
        CaptureFiles();
        ASSERT_TRUE(TipShown());
        EXPECT_EQ(TipText(), kFilesTip);
        const RECT rect = TipRect();
        EXPECT_EQ(rect.left, c.corner.x);
        EXPECT_EQ(rect.top, c.corner.y);
        EXPECT_EQ(rect.right - rect.left, kTipWidth);
        EXPECT_EQ(rect.bottom - rect.top, kTipHeight);
        EXPECT_NE(GetWindowLongPtrW(Tip(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    }
}

TEST_F(Tips, StayWhileTheMouseStaysAndGoWithinAPollWhenItMoves) {
    controller_.Start();
    Editor editor;
    editor.SetText(u"zebrafish");
    NarrixTest::MoveMouse(500, 400);
    CaptureFiles();
    files_->program().Focus(files_->window());
    CaptureFiles();  // a second capture: the same tip, now with the second text
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(GetForegroundWindow(), files_->window());  // the tip took no activation
    ASSERT_TRUE(NarrixTest::Advance(10000));
    EXPECT_TRUE(TipShown());  // no time limit
    // One pixel is enough to count as a movement, and the tip must be gone 30 ms later.
    NarrixTest::MoveMouse(501, 400);
    ASSERT_TRUE(NarrixTest::Advance(30));
    EXPECT_FALSE(TipShown());
}

// What the tip window was sent, with its width at that moment.
struct TipEvents {
    // Static, because a window procedure has no object to reach. Proc needs it to hand messages on
    // to the tip's own procedure.
    static inline WNDPROC original = nullptr;
    // A window procedure runs on the thread that owns the window, so the list is locked both there
    // and where the test copies it.
    static inline std::mutex lock;
    static inline std::vector<std::pair<UINT, int>> events;  // WM_SETTEXT or WM_PAINT, width

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM first, LPARAM second) {
        if (message == WM_SETTEXT || message == WM_PAINT) {
            RECT rect{};
            // Measured before the message is passed on, so the width is the one the window had
            // when the message arrived.
            GetWindowRect(window, &rect);
            std::lock_guard<std::mutex> guard(lock);
            events.emplace_back(message, static_cast<int>(rect.right - rect.left));
        }
        return CallWindowProcW(original, window, message, first, second);
    }
};

TEST_F(Tips, AReplacedTipIsResizedBeforeItsTextIsSetAndThenDrawnAgain) {
    controller_.Start();
    NarrixTest::MoveMouse(400, 300);
    Editor editor;
    editor.SetText(u"zebrafish");
    CopyCapture();  // the long tip of copied text
    // Installed only after the first tip is up, so the setting of the long text is not in the
    // list.
    TipEvents::original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        Tip(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TipEvents::Proc)));
    CaptureFiles();  // the pointer has not moved: the same tip, shorter
    ASSERT_TRUE(NarrixTest::Settle());
    std::vector<std::pair<UINT, int>> events;
    {
        // Copied under the lock, so the checks below work on a list that can no longer change.
        std::lock_guard<std::mutex> guard(TipEvents::lock);
        events = TipEvents::events;
    }
    ASSERT_FALSE(events.empty());
    // Had the text been set before the resize, the first entry would hold the width of the longer
    // tip.
    EXPECT_EQ(events.front(), std::make_pair(UINT{WM_SETTEXT}, kTipWidth));
    EXPECT_EQ(events.back(), std::make_pair(UINT{WM_PAINT}, kTipWidth));
    EXPECT_EQ(TipText(), kFilesTip);
    // Put back while the window still exists, so its remaining messages no longer pass through
    // Proc.
    SetWindowLongPtrW(Tip(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TipEvents::original));
}

TEST_F(Tips, SettingsDecideWhatIsShownAndWhatIsSpokenInWhichOrder) {
    struct Case {
        const char* name;
        LONG voice, visual, after;
        bool speech;
        bool shown;
        std::vector<std::u16string> spoken;
    };
    const std::u16string paths = u"C:\\zebrafish\r\n";
    // In the fourth case the tip should be spoken and not shown, but there is no speech, so it is
    // shown after all. In the last case both tips are off, and that alone shows nothing.
    const Case cases[] = {
        {"defaults", 0, 1, 1, true, true, {paths}},
        {"spoken tip first, then the text", 1, 0, 1, true, false, {kFilesTip, paths}},
        {"spoken and shown", 1, 1, 0, true, true, {kFilesTip}},
        {"no speech: shown in place of spoken", 1, 0, 1, false, true, {}},
        {"nothing at all", 0, 0, 0, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A registry file for each case, so no value is left over from the case before.
        NarrixTest::UseEmptyRegistry(folder_.file(std::string("registry-") + c.name));
        NarrixTest::SetRegistryValue(u"Software\\Narrix", u"VoiceTip",
                                     NarrixTest::DwordData(c.voice));
        NarrixTest::SetRegistryValue(u"Software\\Narrix", u"VisualTip",
                                     NarrixTest::DwordData(c.visual));
        NarrixTest::SetRegistryValue(u"Software\\Narrix", u"SpeakAfter",
                                     NarrixTest::DwordData(c.after));
        // Without its thread the speech service cannot start. The failure is cleared right after
        // the start, so it does not reach the capture.
        if (!c.speech) NarrixTest::FailCall("_beginthreadex", ERROR_NOT_ENOUGH_MEMORY);
        controller_.Start();
        NarrixTest::ClearFailures();
        CaptureFiles();
        EXPECT_EQ(TipShown(), c.shown);
        // Compared as a whole list, so the order and the number of utterances count too.
        EXPECT_EQ(Spoken(), c.spoken);
        EXPECT_EQ(controller_.Close(), 0);
        files_.reset();
    }
}

TEST_F(Tips, AnImageCaptureIsShownButNothingIsSpoken) {
    controller_.Start();
    Dialog dialog(u"zebrafish", false, false);
    CopyCapture();
    EXPECT_TRUE(TipShown());
    // The dialog's own title does not appear in the tip, and the image gives no text to speak.
    EXPECT_EQ(TipText(), u"Window image captured  |  Shift+F1 Help");
    EXPECT_TRUE(Spoken().empty());
}

TEST_F(Tips, WithoutATipWindowNothingIsShownAndCapturesStillWork) {
    // Only the creation of windows of class STATIC is made to fail, which is the tip's class; the
    // controller's other windows are not affected.
    NarrixTest::FailCall("CreateWindowExW:STATIC", ERROR_NOT_ENOUGH_MEMORY);
    controller_.Start();
    NarrixTest::ClearFailures();
    ASSERT_TRUE(controller_.Running());
    EXPECT_EQ(Tip(), nullptr);
    CaptureFiles();
    // The capture reaches both the buffer and the speech, although there is no window to announce
    // it.
    EXPECT_EQ(BufferText(), u"C:\\zebrafish\r\n");
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{u"C:\\zebrafish\r\n"});
}

}  // namespace
