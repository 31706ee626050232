// The notification icon on the simulated desktop: its life from start-up to shutdown and across
// a restart of the task bar, each item of its menu, its tooltip with and without speech, and the
// notice of a second start.
#include <thread>

#include "ControllerSupport.h"
#include "ProgramFolder.h"
#include "ScenePrograms.h"

namespace {

using namespace ControllerTest;
using NarrixTest::IconGesture;
using Kind = NarrixTest::AudioEvent::Kind;

const std::string kAdded = "TavixAddTrayIcon a Shell_NotifyIconW(NIM_ADD) TRUE\n";
const std::string kWorkerFailed =
    "SpeechWorker a LeaveCriticalSection Unable to initialize TavixVocalizer return 1\n";
constexpr char16_t kReadyTip[] = u"Narrix\nSpeaks what you copy with Ctrl+C";

class Tray : public ControllerTestBase {
protected:
    void TearDown() override {
        NarrixVocalizeStop();
        ControllerTestBase::TearDown();
        EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
    }
    // The one icon, which belongs to the controller window.
    NarrixTest::NotifyIconRecord Icon() {
        const std::vector<NarrixTest::NotifyIconRecord> icons = NarrixTest::NotifyIcons();
        EXPECT_EQ(icons.size(), 1u);
        if (icons.empty()) return {};
        EXPECT_EQ(icons[0].window, controller_.Window());
        return icons[0];
    }
    // Waits for the voice to load (the worker tells no one: its state is polled); half a second
    // later on the clock the tooltip says so.
    void AwaitSpeechStart() {
        ASSERT_TRUE(WaitForSpeechStart());
        ASSERT_EQ(NarrixVocalizeStartState(), NARRIX_SPEECH_READY);
        ASSERT_TRUE(NarrixTest::Advance(500));
    }
    void Use(IconGesture gesture) {
        ASSERT_TRUE(NarrixTest::UseNotifyIcon(controller_.Window(), 1, gesture));
        ASSERT_TRUE(NarrixTest::Settle());
    }
    // Opens the menu with a right click and chooses the item of the id.
    void Choose(UINT id) {
        Use(IconGesture::RightClick);
        ASSERT_TRUE(NarrixTest::OpenPopupMenu().has_value());
        ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(id));
        ASSERT_TRUE(NarrixTest::Settle());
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
    }
};

TEST_F(Tray, TheIconComesOnceStartUpHasSucceededAndGoesAtShutdown) {
    NarrixTest::HoldAtDebugMessage(kAdded);
    controller_.Launch();
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAtDebugMessage(kAdded, kSafety));
    // Everything else of the start-up is in place when the icon comes.
    EXPECT_EQ(NarrixTest::HotKeys().size(), 9u);
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 1u);
    NarrixTest::ReleaseDebugMessage(kAdded);
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(controller_.Running());

    const NarrixTest::NotifyIconRecord icon = Icon();
    EXPECT_EQ(icon.callback, static_cast<UINT>(MSG_TRAY_ICON));
    EXPECT_EQ(icon.version, NOTIFYICON_VERSION_4);
    EXPECT_NE(icon.icon, nullptr);
    EXPECT_TRUE(icon.show_tip);
    EXPECT_EQ(icon.state, 0u);
    EXPECT_FALSE(IsWindowVisible(controller_.Window()));  // still no main window

    EXPECT_EQ(controller_.Close(), 0);
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
    EXPECT_EQ(Count("MainProc case WM_DESTROY:\n"), 1u);
}

TEST_F(Tray, AStartUpThatFailsShowsNoIcon) {
    NarrixTest::Program other(u"C:\\Programs\\other.exe");
    const HWND owner = other.Create(u"Owner", u"", WS_OVERLAPPED);
    other.Run([&] { ASSERT_TRUE(RegisterHotKey(owner, 9, MOD_SHIFT, VK_F8)); });
    controller_.Launch();
    EXPECT_EQ(controller_.Wait(), 0);
    other.Run([&] { UnregisterHotKey(owner, 9); });
    NarrixTest::FailCall("SetWindowsHookExW", ERROR_ACCESS_DENIED);
    controller_.Launch();
    EXPECT_EQ(controller_.Wait(), 0);
    EXPECT_EQ(Count("TavixAddTrayIcon a Shell_NotifyIconW(NIM_ADD) TRUE\n"), 0u);
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
}

TEST_F(Tray, ARestartedTaskBarGetsTheIconBackAndOneThatIsLateGetsItWhenItStarts) {
    controller_.Start();
    AwaitSpeechStart();
    const NarrixTest::NotifyIconRecord before = Icon();
    EXPECT_EQ(before.tip, kReadyTip);

    NarrixTest::StopTaskbar();
    NarrixTest::StartTaskbar();
    ASSERT_TRUE(NarrixTest::Settle());
    const NarrixTest::NotifyIconRecord after = Icon();
    EXPECT_EQ(after.tip, kReadyTip);
    EXPECT_EQ(after.version, NOTIFYICON_VERSION_4);
    EXPECT_EQ(after.callback, before.callback);
    EXPECT_EQ(Count(kAdded), 2u);
    EXPECT_EQ(controller_.Close(), 0);

    // No task bar at start-up (a sign-in that starts Narrix first): the icon comes with it.
    NarrixTest::StopTaskbar();
    controller_.Start();
    ASSERT_TRUE(controller_.Running());
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
    NarrixTest::StartTaskbar();
    ASSERT_TRUE(NarrixTest::Settle());
    Icon();
}

TEST_F(Tray, TheMenuOffersHelpSpeechControlAndQuitAndNeedsItsWindowInFront) {
    controller_.Start();
    NarrixTest::Editor editor;  // in front
    for (IconGesture gesture : {IconGesture::RightClick, IconGesture::MenuKey}) {
        SCOPED_TRACE(static_cast<int>(gesture));
        Use(gesture);
        const std::optional<NarrixTest::PopupMenuRecord> menu = NarrixTest::OpenPopupMenu();
        ASSERT_TRUE(menu.has_value());
        EXPECT_EQ(menu->owner, controller_.Window());
        EXPECT_TRUE(menu->closes_on_click_elsewhere);
        EXPECT_EQ(menu->at.x, 1240);
        EXPECT_EQ(menu->at.y, 1004);
        // Nothing is spoken: the speech controls are grayed.
        EXPECT_EQ(
            NarrixTest::PopupMenuItems(),
            (std::vector<std::string>{"Help and settings|1|enabled", "-", "Stop speech|2|grayed",
                                      "Pause/Resume|3|grayed", "Speech rate|4294967295|enabled",
                                      "-", "Quit Narrix|4|enabled"}));
        EXPECT_TRUE(NarrixTest::ClickOutsidePopupMenu());
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_FALSE(NarrixTest::OpenPopupMenu().has_value());
    }
    EXPECT_EQ(HelpWindow, nullptr);
    EXPECT_TRUE(controller_.Running());
}

TEST_F(Tray, HelpComesFromTheMenuADoubleClickEnterAndTheBalloon) {
    controller_.Start();
    struct Case {
        const char* name;
        std::function<void()> gesture;
    };
    const Case cases[] = {
        {"menu", [&] { Choose(1); }},
        {"double click", [&] { Use(IconGesture::DoubleClick); }},
        {"Enter on the icon", [&] { Use(IconGesture::SelectKey); }},
        {"a click on the balloon", [&] { Use(IconGesture::BalloonClick); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.gesture();
        ASSERT_NE(HelpWindow, nullptr);
        EXPECT_TRUE(IsWindowVisible(HelpWindow));
        EXPECT_EQ(GetForegroundWindow(), HelpWindow);
        SendMessageW(HelpWindow, WM_COMMAND, 110, 0);  // "Click to Hide"
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_FALSE(IsWindowVisible(HelpWindow));
    }
    // A single click does nothing.
    Use(IconGesture::LeftClick);
    EXPECT_FALSE(IsWindowVisible(HelpWindow));
    EXPECT_FALSE(NarrixTest::OpenPopupMenu().has_value());
}

TEST_F(Tray, StopAndPauseFromTheMenuActAsEscAndSpace) {
    controller_.Start();
    AwaitSpeechStart();
    StartSpeaking();
    Use(IconGesture::RightClick);
    EXPECT_EQ(NarrixTest::PopupMenuItems()[2], "Stop speech|2|enabled");
    EXPECT_EQ(NarrixTest::PopupMenuItems()[3], "Pause/Resume|3|enabled");
    ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(3));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Count("MainProc case WM_APP + 21: b NarrixVocalizeTogglePlaybackPause\n"), 1u);
    ASSERT_TRUE(NarrixTest::WaitForAudio(
        [](const auto& s) { return s.back().Count(Kind::Pause) == 1; }, kSafety));
    Choose(3);
    ASSERT_TRUE(NarrixTest::WaitForAudio(
        [](const auto& s) { return s.back().Count(Kind::Restart) == 1; }, kSafety));
    Choose(2);
    ASSERT_TRUE(NarrixTest::WaitForAudio([](const auto& s) { return s.back().Closed(); }, kSafety));
    const NarrixTest::AudioSession session = NarrixTest::AudioSessions().back();
    EXPECT_TRUE(session.Has(Kind::Reset));
    EXPECT_LT(session.FramesPlayed(), session.FramesWritten());  // cut before its end
    EXPECT_EQ(Count("MainProc WM_APP+20: Stop returned TRUE\n"), 1u);
}

// Quit stops the speech at once, then ends the program as a close request does.
TEST_F(Tray, QuitStopsTheSpeechAndEndsTheProgramThroughTheShutdownOfACloseRequest) {
    controller_.Start();
    AwaitSpeechStart();
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::RealTime);
    NarrixTest::Editor editor;
    std::u16string text = u"zebrafish";
    for (int i = 0; i < 30; ++i) text += u" hello world";
    editor.SetText(text);
    NarrixTest::HoldAfterWaveOutWrite();
    CopyCapture();
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAfterWaveOutWrite(kSafety));
    Use(IconGesture::RightClick);
    ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(4));
    EXPECT_TRUE(NarrixTest::WaitFor([] {
        return NarrixTest::KeyboardHooks() == 0 && NarrixTest::HotKeys().empty() &&
               NarrixTest::NotifyIcons().empty();
    }));
    EXPECT_EQ(Count("NarrixVocalizeStop arrive\n"), 1u);
    NarrixTest::ReleaseWaveOutWrite();
    EXPECT_EQ(controller_.Wait(), 0);
    const NarrixTest::AudioSession session = NarrixTest::AudioSessions().back();
    EXPECT_TRUE(session.Has(Kind::Reset));
    EXPECT_LT(session.FramesPlayed(), session.FramesWritten());  // cut, not played to its end
    EXPECT_EQ(Count("MainProc case WM_DESTROY:\n"), 1u);
    EXPECT_EQ(Count("SpeechWorker a TavixVocalizerTerminate exit return 0\n"), 1u);
    EXPECT_EQ(FindTopLevel(u"NarrixController"), nullptr);
}

// The controller window is never left in front: after the menu the user's program has the
// foreground again, and Shift+F7 captures it, not Narrix.
TEST_F(Tray, AfterTheMenuTheForegroundGoesBackToTheProgram) {
    controller_.Start();
    AwaitSpeechStart();
    NarrixTest::Editor editor(u"zebrafish notes");
    for (IconGesture gesture : {IconGesture::RightClick, IconGesture::MenuKey}) {
        SCOPED_TRACE(static_cast<int>(gesture));
        StartSpeaking();
        Use(gesture);
        ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(2));  // "Stop speech"
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(GetForegroundWindow(), editor.frame());
        NarrixTest::KeyDown(VK_LSHIFT);
        NarrixTest::Press(VK_F7);
        ASSERT_TRUE(NarrixTest::Settle());
        NarrixTest::KeyUp(VK_LSHIFT);
        ASSERT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(std::u16string(Buffer, 25), u"WINDOW: zebrafish notes\r\n");
        EXPECT_EQ(NarrixTest::ClipboardText()->find(u"Narrix"), std::u16string::npos);
        NarrixVocalizeStop();
        ASSERT_TRUE(NarrixTest::WaitFor(
            [] { return NarrixVocalizeQueuedTexts() == 0 && !NarrixVocalizeIsBusy(); }));
    }
}

// The voice as a model with its tensors stored in the file beside it, as ours keeps them
// (models/en_US-hfc_male-medium.onnx.data).
void UseStoredVoice(const ProgramFolder& folder) {
    const std::string stored = std::string(NARRIX_TEST_MODELS) + "/stored/";
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    for (const char* name : {"en_US-hfc_male-medium.onnx", "en_US-hfc_male-medium.onnx.data",
                             "en_US-hfc_male-medium.onnx.json"}) {
        std::filesystem::copy_file(stored + name, folder.file(std::string("models/") + name),
                                   overwrite);
    }
}

TEST_F(Tray, TheTooltipSaysWhetherSpeechIsAvailableAndNamesTheFileThatKeepsItAway) {
    struct Case {
        const char* name;
        std::string removed;  // a data file left out
        std::string broken;   // one that holds nonsense
        std::u16string tip;
        bool stored = false;   // the voice keeps its tensors in models/*.onnx.data
        std::string cut = {};  // a data file cut short
    };
    const Case cases[] = {
        {"stored sound cut short", "", "",
         u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx.data cannot be read", true,
         "models/en_US-hfc_male-medium.onnx.data"},
        {"stored sound missing", "models/en_US-hfc_male-medium.onnx.data", "",
         u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx.data is missing", true},
        {"no model", "models/en_US-hfc_male-medium.onnx", "",
         u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx is missing"},
        {"broken model", "", "models/en_US-hfc_male-medium.onnx",
         u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx cannot be read"},
        {"broken configuration", "", "models/en_US-hfc_male-medium.onnx.json",
         u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx.json cannot be read"},
        {"no dictionary", "TavixPronunciations.dict", "",
         u"Narrix\nNo speech: TavixPronunciations.dict is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.CopyFrom(NARRIX_SERVICE_TEST_DIR);
        if (c.stored) UseStoredVoice(folder);
        if (!c.cut.empty()) std::filesystem::resize_file(folder.file(c.cut), 100);
        if (!c.removed.empty()) std::filesystem::remove(folder.file(c.removed));
        if (!c.broken.empty()) std::ofstream(folder.file(c.broken)) << "{ not a voice";
        NarrixTest::SetModuleFileName(folder.file("narrix"));
        NarrixTest::StartDebugCapture();
        controller_.Start();
        // The worker may have failed before the icon came.
        const std::u16string first = Icon().tip;
        EXPECT_TRUE(first == u"Narrix\nStarting the voice" || first == c.tip) << "first tip";
        ASSERT_TRUE(NarrixTest::WaitForDebugMessage(kWorkerFailed, 1, kSafety));
        Use(IconGesture::Hover);  // the pointer on the icon brings its tooltip up to date
        EXPECT_EQ(Icon().tip, c.tip);
        const std::vector<NarrixTest::BalloonRecord> balloons = NarrixTest::Balloons();
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(balloons[0].title, u"Narrix cannot speak");
        EXPECT_EQ(u"Narrix\nNo speech: " + balloons[0].text, c.tip);
        EXPECT_EQ(balloons[0].flags, NIIF_WARNING);
        EXPECT_EQ(controller_.Close(), 0);
        NarrixTest::ResetDesktop();
    }
    // Without the pointer on it, the tooltip follows the start every half second.
    NarrixTest::SetModuleFileName(std::string(NARRIX_SERVICE_TEST_DIR) + "/narrix");
    controller_.Start();
    AwaitSpeechStart();
    EXPECT_EQ(Icon().tip, kReadyTip);
    EXPECT_TRUE(NarrixTest::Balloons().empty());
}

TEST_F(Tray, TheBalloonOfAVoiceThatCannotSpeakComesOncePerStartNotWithEachNewTaskBar) {
    ProgramFolder folder;
    folder.CopyFrom(NARRIX_SERVICE_TEST_DIR);
    std::filesystem::remove(folder.file("models/en_US-hfc_male-medium.onnx"));
    NarrixTest::SetModuleFileName(folder.file("narrix"));
    NarrixTest::StartDebugCapture();
    const std::u16string tip = u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx is missing";
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        controller_.Start();
        ASSERT_TRUE(NarrixTest::WaitForDebugMessage(kWorkerFailed, start, kSafety));
        Use(IconGesture::Hover);
        for (int restart = 0; restart < 3; ++restart) {
            NarrixTest::StopTaskbar();
            NarrixTest::StartTaskbar();
            ASSERT_TRUE(NarrixTest::Settle());
            EXPECT_EQ(Icon().tip, tip);  // the icon is back and still says why
        }
        EXPECT_EQ(Count(kAdded), 4u * static_cast<unsigned>(start));
        // A new start of the program shows it again.
        const std::vector<NarrixTest::BalloonRecord> balloons = NarrixTest::Balloons();
        ASSERT_EQ(balloons.size(), static_cast<std::size_t>(start));
        EXPECT_EQ(balloons.back().title, u"Narrix cannot speak");
        EXPECT_EQ(balloons.back().text, u"models\\en_US-hfc_male-medium.onnx is missing");
        EXPECT_EQ(controller_.Close(), 0);
    }
}

TEST_F(Tray, WithoutASpeechServiceTheTooltipSaysSoAtOnce) {
    NarrixTest::FailCall("_beginthreadex", ERROR_NOT_ENOUGH_MEMORY);
    controller_.Start();
    NarrixTest::ClearFailures();
    ASSERT_TRUE(controller_.Running());
    EXPECT_EQ(Icon().tip, u"Narrix\nNo speech: the speech service did not start");
    ASSERT_EQ(NarrixTest::Balloons().size(), 1u);
    EXPECT_EQ(NarrixTest::Balloons()[0].text, u"the speech service did not start");
}

TEST_F(Tray, ASecondStartMakesTheRunningNarrixSayItIsAlreadyRunning) {
    controller_.Start();
    AwaitSpeechStart();
    // What a second Narrix does when its hotkeys are taken, from a process of its own.
    NarrixTest::Program second(u"C:\\Programs\\Narrix\\Narrix.exe");
    second.Run([] { TavixAnnounceSecondStart(nullptr); });
    ASSERT_TRUE(NarrixTest::Settle());
    const std::vector<NarrixTest::BalloonRecord> balloons = NarrixTest::Balloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].window, controller_.Window());
    EXPECT_EQ(balloons[0].title, u"Narrix");
    EXPECT_EQ(balloons[0].text, u"Narrix is already running");
    EXPECT_EQ(balloons[0].flags, NIIF_INFO);
    EXPECT_EQ(Icon().tip, kReadyTip);
}

TEST_F(Tray, ASecondStartTellsTheNarrixThatHoldsTheHotkeysAndEndsWithCodeZero) {
    // A running Narrix of another process: its controller window holds a hotkey.
    const UINT notice = RegisterWindowMessageW(u"NarrixAlreadyRunning");
    std::atomic<int> notices{0};
    NarrixTest::Program first(u"C:\\Programs\\Narrix\\Narrix.exe");
    const HWND window = first.Create(u"NarrixController", u"Narrix", WS_OVERLAPPED, nullptr, 0,
                                     [&](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
                                         if (message != notice) return false;
                                         ++notices;
                                         result = 0;
                                         return true;
                                     });
    first.Run([&] { ASSERT_TRUE(RegisterHotKey(window, HOT_PASTE, MOD_SHIFT, VK_F8)); });
    controller_.Launch();
    EXPECT_EQ(controller_.Wait(), 0);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(notices.load(), 1);
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
    first.Run([&] { UnregisterHotKey(window, HOT_PASTE); });
}

}  // namespace
