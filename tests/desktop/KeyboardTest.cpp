// The keyboard observer and the command dispatch: which gestures become commands, what the
// programs still receive, and the speech controls on the real speech service.
#include <filesystem>

#include "ControllerSupport.h"
#include "ProgramFolder.h"
#include "ScenePrograms.h"

namespace {

using namespace ControllerTest;
using NarrixTest::CopyText;
using NarrixTest::Dialog;
using NarrixTest::Editor;
using NarrixTest::FileManager;
using Kind = NarrixTest::AudioEvent::Kind;
using NarrixTest::KeyMessage;

const std::string kCopyTrace = "MainProc case MSG_COPY:\n";
const std::string kToggleTrace = "MainProc case WM_APP + 21: b NarrixVocalizeTogglePlaybackPause\n";
const std::string kStopTrace =
    "MainProc case WM_APP + 20: MAIN: Before calling NarrixVocalizeStop\n";

class Keyboard : public ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        controller_.Start();
        ASSERT_TRUE(controller_.Running());
        editor_ = std::make_unique<Editor>();
        editor_->IgnoreCopy(true);
    }
    void TearDown() override {
        NarrixVocalizeStop();
        ControllerTestBase::TearDown();
    }

    // Speech that lasts a few seconds, played at the real rate; waits until it plays.
    void StartSpeaking() {
        NarrixTest::UseCaptureDevice(NarrixTest::Pace::RealTime);
        std::u16string text = u"zebrafish";
        for (int i = 0; i < 30; ++i) text += u" hello world";
        NarrixVocalizeText(text.c_str());
        ASSERT_TRUE(NarrixTest::WaitForAudio(
            [](const auto& sessions) {
                return !sessions.empty() && sessions.back().Has(Kind::Write);
            },
            kSafety));
        ASSERT_TRUE(NarrixVocalizeIsBusy());
    }
    bool WaitForAudioEvent(Kind kind, std::size_t count) {
        return NarrixTest::WaitForAudio(
            [&](const auto& sessions) {
                return !sessions.empty() && sessions.back().Count(kind) >= count;
            },
            kSafety);
    }
    std::vector<KeyMessage> Received(std::initializer_list<std::pair<UINT, WPARAM>> messages) {
        std::vector<KeyMessage> keys;
        for (const auto& [message, key] : messages)
            keys.push_back({editor_->field(), message, key});
        return keys;
    }

    std::unique_ptr<Editor> editor_;
};

TEST_F(Keyboard, CtrlCIsSeenWithEitherControlAndShiftButNotWithAltAloneOrInjected) {
    struct Case {
        const char* name;
        std::function<void()> gesture;
        std::size_t copies;
    };
    const Case cases[] = {
        {"left Control",
         [] {
             NarrixTest::Chord({VK_LCONTROL, 'C'});
         },
         1},
        {"right Control",
         [] {
             NarrixTest::Chord({VK_RCONTROL, 'C'});
         },
         1},
        {"Ctrl+Shift+C",
         [] {
             NarrixTest::Chord({VK_LCONTROL, VK_LSHIFT, 'C'});
         },
         1},
        {"Ctrl+Alt+C",
         [] {
             NarrixTest::Chord({VK_LCONTROL, VK_LMENU, 'C'});
         },
         0},
        {"AltGr+C",
         [] {
             NarrixTest::Chord({VK_LCONTROL, VK_RMENU, 'C'});
         },
         0},
        {"C alone", [] { NarrixTest::Press('C'); }, 0},
        {"injected",
         [this] {
             editor_->program().Run([] {
                 INPUT inputs[4] = {};
                 const WORD keys[4] = {VK_CONTROL, 'C', 'C', VK_CONTROL};
                 for (int i = 0; i < 4; ++i) {
                     inputs[i].type = INPUT_KEYBOARD;
                     inputs[i].ki.wVk = keys[i];
                     inputs[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
                 }
                 SendInput(4, inputs, sizeof(INPUT));
             });
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Count(kCopyTrace);
        c.gesture();
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(Count(kCopyTrace) - before, c.copies);
        ASSERT_TRUE(NarrixTest::Advance(180));
    }
    // The C key still reached the editor every time.
    std::size_t c_downs = 0;
    for (const KeyMessage& key : editor_->program().Received()) {
        if ((key.message == WM_KEYDOWN || key.message == WM_SYSKEYDOWN) && key.key == 'C')
            ++c_downs;
    }
    EXPECT_EQ(c_downs, 7u);
}

TEST_F(Keyboard, AHeldCtrlCCopiesOnceUntilCIsReleased) {
    NarrixTest::KeyDown(VK_LCONTROL);
    ASSERT_TRUE(NarrixTest::Hold('C', 1000));  // about fifteen auto-repeated downs
    EXPECT_EQ(Count(kCopyTrace), 1u);
    NarrixTest::Press('C');
    NarrixTest::KeyUp(VK_LCONTROL);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count(kCopyTrace), 2u);
}

TEST_F(Keyboard, ABurstOfCtrlCGivesOneCapture180MillisecondsAfterTheLast) {
    editor_->IgnoreCopy(false);
    editor_->SetText(u"zebrafish");
    for (int i = 0; i < 3; ++i) {
        NarrixTest::Chord({VK_LCONTROL, 'C'});
        ASSERT_TRUE(NarrixTest::Advance(i < 2 ? 100 : 179));
    }
    EXPECT_EQ(Used, 0u);
    ASSERT_TRUE(NarrixTest::Advance(1));
    EXPECT_EQ(BufferText(), u"zebrafish");
    ASSERT_TRUE(NarrixTest::Advance(1000));
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{u"zebrafish"});  // once
    EXPECT_EQ(Count(kCopyTrace), 3u);
    const std::vector<std::string> lines = NarrixTest::DebugMessages();
    const auto first = std::find(lines.begin(), lines.end(), kCopyTrace);
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 4),
              (std::vector<std::string>{
                  kCopyTrace, "MainProc case MSG_COPY: b KillTimer(hwnd, TIMER_COPY);\n",
                  "MainProc case MSG_COPY: a KillTimer(hwnd, TIMER_COPY); b SetTimer(hwnd, "
                  "TIMER_COPY, 180, NULL);\n",
                  "MainProc case MSG_COPY: a SetTimer(hwnd, TIMER_COPY, 180, NULL); return 0;\n"}));
}

TEST_F(Keyboard, SpaceAndEscWhileIdleAreOrdinaryKeys) {
    NarrixTest::Press(VK_SPACE);
    NarrixTest::Press(VK_ESCAPE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count(kToggleTrace), 0u);
    EXPECT_EQ(Count(kStopTrace), 0u);
    EXPECT_EQ(editor_->program().Received(), Received({{WM_KEYDOWN, VK_SPACE},
                                                       {WM_CHAR, u' '},
                                                       {WM_KEYUP, VK_SPACE},
                                                       {WM_KEYDOWN, VK_ESCAPE},
                                                       {WM_CHAR, 27},
                                                       {WM_KEYUP, VK_ESCAPE}}));
}

TEST_F(Keyboard, SpaceWhileSpeakingPausesAndResumesAndNoProgramSeesIt) {
    StartSpeaking();
    ASSERT_TRUE(NarrixTest::Hold(VK_SPACE, 600));  // with its repeats
    ASSERT_TRUE(WaitForAudioEvent(Kind::Pause, 1));
    EXPECT_EQ(Count(kToggleTrace), 1u);
    NarrixTest::Chord({VK_LMENU, VK_SPACE});  // Alt+Space too, as a system key
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(WaitForAudioEvent(Kind::Restart, 1));
    EXPECT_EQ(Count(kToggleTrace), 2u);
    for (const KeyMessage& key : editor_->program().Received()) {
        EXPECT_NE(key.key, static_cast<WPARAM>(VK_SPACE));
        EXPECT_NE(key.key, static_cast<WPARAM>(u' '));
    }
    EXPECT_TRUE(NarrixVocalizeIsBusy());
}

TEST_F(Keyboard, EscWhileSpeakingStopsItAndStillReachesTheProgram) {
    StartSpeaking();
    NarrixTest::Press(VK_ESCAPE);
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(WaitForAudioEvent(Kind::Reset, 1));
    ASSERT_TRUE(NarrixTest::WaitForAudio([](const auto& s) { return s.back().Closed(); }, kSafety));
    const NarrixTest::AudioSession session = NarrixTest::AudioSessions().back();
    EXPECT_LT(session.FramesPlayed(), session.FramesWritten());  // cut before the end
    EXPECT_EQ(Count(kStopTrace), 1u);
    EXPECT_EQ(Count("MainProc WM_APP+20: Stop returned TRUE\n"), 1u);
    EXPECT_EQ(editor_->program().Received(),
              Received({{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}, {WM_KEYUP, VK_ESCAPE}}));
}

// From Ctrl+C until its capture hands the text to the speech service, a Space is swallowed, so
// that it never types over the selection the program still shows. Speech is not busy yet, so it
// toggles nothing: the speech starts as usual.
TEST_F(Keyboard, SpaceRightAfterCtrlCIsSwallowedAndTheSpeechStartsUnpaused) {
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::RealTime);
    const std::u16string text = u"zebrafish";
    editor_->IgnoreCopy(false);
    editor_->SetText(text);
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    NarrixTest::Press(VK_SPACE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count(kToggleTrace), 1u);
    ASSERT_TRUE(NarrixTest::Advance(180));
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{text});
    ASSERT_TRUE(NarrixTest::WaitFor(
        [] { return NarrixVocalizeQueuedTexts() == 0 && !NarrixVocalizeIsBusy(); }));
    ASSERT_EQ(NarrixTest::AudioSessions().size(), 1u);
    EXPECT_FALSE(NarrixTest::AudioSessions()[0].Has(Kind::Pause));
    EXPECT_TRUE(NarrixTest::AudioSessions()[0].Has(Kind::Done));
    EXPECT_EQ(editor_->Text(), text);
    for (const KeyMessage& key : editor_->program().Received()) {
        EXPECT_NE(key.key, static_cast<WPARAM>(VK_SPACE));
        EXPECT_NE(key.key, static_cast<WPARAM>(u' '));
    }
    // Once the capture has spoken and the speech has ended, Space is typed again.
    NarrixTest::Press(VK_SPACE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count(kToggleTrace), 1u);
    EXPECT_EQ(editor_->program().Typed(), u"\x03 ");  // Ctrl+C, then the Space
}

// Esc stops speech only while the service is busy: an Esc before the capture of a Ctrl+C has
// spoken is an ordinary key, and that capture is spoken.
TEST_F(Keyboard, EscBeforeTheCaptureOfACtrlCLeavesItsSpeech) {
    const std::u16string text = u"zebrafish hello world";
    editor_->IgnoreCopy(false);
    editor_->SetText(text);
    NarrixTest::Press(VK_ESCAPE);
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    NarrixTest::Press(VK_ESCAPE);
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(180));
    EXPECT_EQ(BufferText(), text);
    EXPECT_EQ(Spoken(), std::vector<std::u16string>{text});
    ASSERT_TRUE(NarrixTest::WaitFor(
        [] { return NarrixVocalizeQueuedTexts() == 0 && !NarrixVocalizeIsBusy(); }));
    ASSERT_EQ(NarrixTest::AudioSessions().size(), 1u);
    EXPECT_TRUE(NarrixTest::AudioSessions()[0].Has(Kind::Done));
    EXPECT_FALSE(NarrixTest::AudioSessions()[0].Has(Kind::Reset));
    EXPECT_EQ(Count(kStopTrace), 0u);
    std::size_t escapes = 0;
    for (const KeyMessage& key : editor_->program().Received()) {
        if (key.message == WM_KEYDOWN && key.key == VK_ESCAPE) ++escapes;
    }
    EXPECT_EQ(escapes, 2u);
}

TEST_F(Keyboard, AHookTheSystemRemovedIsInstalledAgain) {
    NarrixTest::UseRealClock();  // the system's time-out for the hook passes for real
    const std::string hotkey = "MainProc case WM_HOTKEY:\n";
    NarrixTest::HoldAtDebugMessage(hotkey);  // the controller's thread answers nothing
    PostMessageW(controller_.Window(), WM_HOTKEY, 0, 0);
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAtDebugMessage(hotkey, kSafety));
    NarrixTest::Press('A');  // its hook is not answered within the time-out: removed
    ASSERT_TRUE(NarrixTest::WaitFor([] { return NarrixTest::KeyboardHooks() == 0; }));
    NarrixTest::ReleaseDebugMessage(hotkey);
    ASSERT_TRUE(NarrixTest::WaitForDebugMessage(
        "wWinMain  keyboard observer lost, installed again\n", 1, kSafety));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 1u);
    NarrixTest::Chord({VK_LCONTROL, 'C'});  // observed again
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count(kCopyTrace), 1u);
}

// Keys let go while the hook was gone leave no latch behind: the next Ctrl+C is seen, and an
// append puts back no Shift that is no longer held.
TEST_F(Keyboard, AHookInstalledAgainFollowsTheKeysAsTheyAreHeldNow) {
    NarrixTest::UseRealClock();  // the system's time-out for the hook passes for real
    editor_->IgnoreCopy(false);
    editor_->SetText(u"first zebrafish");
    NarrixTest::KeyDown(VK_LCONTROL);
    NarrixTest::KeyDown('C');  // a Ctrl+C seen: its C is latched until released
    NarrixTest::KeyUp(VK_LCONTROL);
    NarrixTest::KeyDown(VK_LSHIFT);
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_EQ(Count(kCopyTrace), 1u);
    const std::string hotkey = "MainProc case WM_HOTKEY:\n";
    NarrixTest::HoldAtDebugMessage(hotkey);  // the controller's thread answers nothing
    PostMessageW(controller_.Window(), WM_HOTKEY, 0, 0);
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAtDebugMessage(hotkey, kSafety));
    NarrixTest::KeyUp('C');  // not answered within the time-out: the hook is removed
    ASSERT_TRUE(NarrixTest::WaitFor([] { return NarrixTest::KeyboardHooks() == 0; }));
    NarrixTest::KeyUp(VK_LSHIFT);  // unseen
    NarrixTest::ReleaseDebugMessage(hotkey);
    ASSERT_TRUE(NarrixTest::WaitForDebugMessage(
        "wWinMain  keyboard observer lost, installed again\n", 1, kSafety));
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_EQ(NarrixTest::KeyboardHooks(), 1u);
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count(kCopyTrace), 2u);
    NarrixTest::KeyDown(VK_RSHIFT);
    NarrixTest::Press(VK_F9);
    ASSERT_TRUE(NarrixTest::Settle());
    NarrixTest::KeyUp(VK_RSHIFT);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RSHIFT) & 0x8000, 0);
    NarrixTest::Press('A');
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(editor_->program().Typed().back(), u'a');
}

// With a voice that could not be loaded nothing will be spoken: a Space after Ctrl+C is typed.
class KeyboardWithoutVoice : public ControllerTestBase {};

TEST_F(KeyboardWithoutVoice, SpaceAfterCtrlCIsTypedAsUsual) {
    ProgramFolder folder;
    folder.CopyFrom(NARRIX_SERVICE_TEST_DIR);
    std::filesystem::remove(folder.file("models/en_US-hfc_male-medium.onnx"));
    NarrixTest::SetModuleFileName(folder.file("narrix"));
    controller_.Start();
    ASSERT_TRUE(NarrixTest::WaitForDebugMessage(
        "SpeechWorker a LeaveCriticalSection Unable to initialize TavixVocalizer return 1\n", 1,
        kSafety));
    Editor editor;
    editor.SetText(u"zebrafish");
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    NarrixTest::Press(VK_SPACE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count(kToggleTrace), 0u);
    EXPECT_EQ(editor.program().Typed(), u"\x03 ");  // Ctrl+C, then the Space
    ASSERT_TRUE(NarrixTest::Advance(180));
    EXPECT_EQ(BufferText(), u"zebrafish");
}

TEST_F(Keyboard, HotkeyIdsOutsideTheTableGetTheDefaultHandling) {
    // The speech worker's line of its start comes before the record begins.
    ASSERT_TRUE(NarrixTest::WaitForDebugMessage("SpeechWorker arrive \n", 1, kSafety));
    for (const WPARAM id : {WPARAM{0}, WPARAM{8}}) {
        NarrixTest::StartDebugCapture();
        PostMessageW(controller_.Window(), WM_HOTKEY, id, 0);
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(NarrixTest::DebugMessages(),
                  std::vector<std::string>{"MainProc case WM_HOTKEY:\n"});
    }
    EXPECT_TRUE(NarrixTest::Beeps().empty());
}

}  // namespace
