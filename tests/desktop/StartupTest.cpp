// Start-up, settings and shutdown of the controller, played on the simulated desktop.
#include <regex>

#include "ControllerSupport.h"
#include "ScenePrograms.h"

namespace {

using namespace ControllerTest;
using NarrixTest::DwordData;
using NarrixTest::HotKeyRecord;
using NarrixTest::RegistryData;

constexpr char16_t kKey[] = u"Software\\Narrix";
const std::string kWorkerArrives = "SpeechWorker arrive \n";

class Startup : public ControllerTestBase {};

struct SettingsCase {
    const char* name;
    std::vector<std::pair<std::u16string, RegistryData>> stored;
    TavixSettings expected;
};

TEST_F(Startup, ReadsTheSixSettingsAndKeepsTheDefaultForWhatIsMissingOrUnfit) {
    RegistryData eight_bytes = DwordData(1);
    eight_bytes.data.resize(8);
    const SettingsCase cases[] = {
        {"no key", {}, {1, 0, 0, 1, 0, 0}},
        {"all six stored",
         {{u"VisualTip", DwordData(0)},
          {u"VoiceTip", DwordData(1)},
          {u"SpeakBefore", DwordData(1)},
          {u"SpeakAfter", DwordData(0)},
          {u"NumberEcho", DwordData(1)},
          {u"CharacterEcho", DwordData(1)}},
         {0, 1, 1, 0, 1, 1}},
        {"any nonzero DWORD is on", {{u"VoiceTip", DwordData(7)}}, {1, 1, 0, 1, 0, 0}},
        {"a string is ignored", {{u"VoiceTip", NarrixTest::TextData(u"1")}}, {1, 0, 0, 1, 0, 0}},
        {"eight bytes are ignored", {{u"VoiceTip", eight_bytes}}, {1, 0, 0, 1, 0, 0}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        NarrixTest::UseEmptyRegistry(folder_.file(std::string("registry-") + c.name));
        for (const auto& [name, value] : c.stored) {
            ASSERT_TRUE(NarrixTest::SetRegistryValue(kKey, name, value));
        }
        controller_.Start();
        ASSERT_TRUE(controller_.Running());
        const TavixSettings read = Settings;
        EXPECT_EQ(std::vector<LONG>({read.VisualTip, read.VoiceTip, read.SpeakBefore,
                                     read.SpeakAfter, read.NumberEcho, read.CharacterEcho}),
                  std::vector<LONG>({c.expected.VisualTip, c.expected.VoiceTip,
                                     c.expected.SpeakBefore, c.expected.SpeakAfter,
                                     c.expected.NumberEcho, c.expected.CharacterEcho}));
        EXPECT_EQ(controller_.Close(), 0);
    }
}

TEST_F(Startup, RunsWithHotkeysHookListenerAndSpeechAndShutsDownInOrderOnACloseRequest) {
    controller_.Start();
    ASSERT_TRUE(controller_.Running());
    const HWND window = controller_.Window();
    const std::vector<HotKeyRecord> expected = {
        {window, HOT_CUT, MOD_SHIFT | MOD_NOREPEAT, VK_F7},
        {window, HOT_EDIT, MOD_SHIFT | MOD_NOREPEAT, VK_F2},
        {window, HOT_PASTE, MOD_SHIFT | MOD_NOREPEAT, VK_F8},
        {window, HOT_APPEND, MOD_SHIFT | MOD_NOREPEAT, VK_F9},
        {window, HOT_HELP, MOD_SHIFT | MOD_NOREPEAT, VK_F1},
        {window, HOT_SPEAK, MOD_SHIFT | MOD_NOREPEAT, VK_F6},
        {window, HOT_CASE, MOD_SHIFT | MOD_NOREPEAT, VK_F3},
        {window, HOT_RATE_SLOWER, MOD_SHIFT | MOD_NOREPEAT, VK_F11},
        {window, HOT_RATE_FASTER, MOD_SHIFT | MOD_NOREPEAT, VK_F12},
    };
    EXPECT_EQ(NarrixTest::HotKeys(), expected);
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 1u);
    EXPECT_TRUE(NarrixTest::ClipboardListens(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_NE(FindTopLevel(u"Static"), nullptr);  // the tip window, hidden
    ASSERT_TRUE(NarrixTest::WaitForDebugMessage(kWorkerArrives, 1, kSafety));
    EXPECT_EQ(TavixSpeechCallback, SpeechRecord::Instance().Texts().empty()
                                       ? TavixSpeechCallback
                                       : TavixSpeechCallback);  // set: speech is available
    EXPECT_NE(TavixSpeechCallback, nullptr);

    EXPECT_EQ(controller_.Close(), 0);
    EXPECT_EQ(Count("MainProc case WM_DESTROY:\n"), 1u);
    EXPECT_EQ(Count("SpeechWorker a TavixVocalizerTerminate exit return 0\n"), 1u);
    EXPECT_TRUE(NarrixTest::HotKeys().empty());
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 0u);
    EXPECT_EQ(FindTopLevel(u"NarrixController"), nullptr);
    EXPECT_EQ(FindTopLevel(u"Static"), nullptr);
    EXPECT_EQ(TavixSpeechCallback, nullptr);
}

TEST_F(Startup, ClosingWhileSpeakingFreesTheKeyboardBeforeTheSpeechHasPlayed) {
    controller_.Start();
    ASSERT_TRUE(controller_.Running());
    NarrixTest::Editor editor;
    editor.SetText(u"zebrafish");
    NarrixTest::HoldAfterWaveOutWrite();  // the utterance plays until released
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(180));
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAfterWaveOutWrite(kSafety));

    PostMessageW(controller_.Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(NarrixTest::WaitFor(
        [] { return NarrixTest::KeyboardHooks() == 0 && NarrixTest::HotKeys().empty(); }));
    EXPECT_TRUE(controller_.Running());  // waiting for the speech to end
    // Keys reach the other programs at once meanwhile (the controller's thread is not there to
    // settle, so the test waits for what they receive).
    NarrixTest::Type(u"Q");
    EXPECT_TRUE(NarrixTest::WaitFor([&] { return editor.Text() == u"Q"; }));
    NarrixTest::ReleaseWaveOutWrite();
    EXPECT_EQ(controller_.Wait(), 0);
    EXPECT_EQ(Count("SpeechWorker a TavixVocalizePlaySamples\n"), 1u);  // played to its end
}

TEST_F(Startup, AHotkeyTakenByAnotherProgramEndsTheProgramAfterUndoingTheOthers) {
    NarrixTest::Program other(u"C:\\Programs\\other.exe");
    const HWND owner = other.Create(u"Owner", u"", WS_OVERLAPPED);
    other.Run([&] { ASSERT_TRUE(RegisterHotKey(owner, 9, MOD_SHIFT, VK_F8)); });
    const std::string refused = "wWinMain  One or more Narrix hotkeys are already in use\n";
    NarrixTest::HoldAtDebugMessage(refused);
    controller_.Launch();
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAtDebugMessage(refused, kSafety));
    // All seven were tried: the six free ones are held at the moment of the report.
    std::vector<int> ids;
    for (const HotKeyRecord& key : NarrixTest::HotKeys()) {
        if (key.window != owner) ids.push_back(key.id);
    }
    EXPECT_EQ(ids,
              (std::vector<int>{HOT_CUT, HOT_EDIT, HOT_APPEND, HOT_HELP, HOT_SPEAK, HOT_CASE}));
    NarrixTest::ReleaseDebugMessage(refused);
    EXPECT_EQ(controller_.Wait(), 0);
    EXPECT_EQ(NarrixTest::HotKeys(), (std::vector<HotKeyRecord>{{owner, 9, MOD_SHIFT, VK_F8}}));
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 0u);
    EXPECT_EQ(Count(kWorkerArrives), 0u);  // the service never started
    EXPECT_EQ(FindTopLevel(u"NarrixController"), nullptr);
}

TEST_F(Startup, AHookThatCannotBeInstalledEndsTheProgram) {
    NarrixTest::FailCall("SetWindowsHookExW", ERROR_ACCESS_DENIED);
    controller_.Start();
    EXPECT_EQ(controller_.Wait(), 0);
    EXPECT_EQ(Count("wWinMain  if (!KeyboardHook) Unable to install Ctrl+C keyboard observer.\n"),
              1u);
    EXPECT_TRUE(NarrixTest::HotKeys().empty());
    EXPECT_EQ(Count(kWorkerArrives), 0u);
}

TEST_F(Startup, AClipboardListenerThatCannotBeRegisteredIsReportedWithItsStage) {
    struct Case {
        const char* call;
        DWORD error;
        int stage;
        DWORD reported;
    };
    const Case cases[] = {
        {"GetModuleHandleW", ERROR_NOT_ENOUGH_MEMORY, 2, ERROR_MOD_NOT_FOUND},
        {"GetProcAddress:AddClipboardFormatListener", ERROR_INVALID_HANDLE, 3,
         ERROR_PROC_NOT_FOUND},
        {"AddClipboardFormatListener", ERROR_ACCESS_DENIED, 4, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        NarrixTest::StartDebugCapture();
        NarrixTest::FailCall(c.call, c.error);
        controller_.Start();
        EXPECT_EQ(controller_.Wait(), 0);
        NarrixTest::ClearFailures();
        const std::regex report("WinMain Clipboard listener registration failed\\.\r\nStage: " +
                                std::to_string(c.stage) +
                                "\r\nWindows error: " + std::to_string(c.reported) +
                                "\r\nMainWindow valid: 1\r\nMainWindow handle: [0-9A-F]{16}");
        const auto lines = NarrixTest::DebugMessages();
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return std::regex_match(line, report); }),
            1);
        EXPECT_TRUE(NarrixTest::HotKeys().empty());  // it ended before the hotkeys
        EXPECT_EQ(FindTopLevel(u"NarrixController"), nullptr);
    }
}

TEST_F(Startup, NoControllerWindowMeansExitCodeOne) {
    for (const char* call : {"RegisterClassW", "CreateWindowExW"}) {
        SCOPED_TRACE(call);
        NarrixTest::FailCall(call, ERROR_NOT_ENOUGH_MEMORY);
        controller_.Start();
        EXPECT_EQ(controller_.Wait(), 1);
        NarrixTest::ClearFailures();
    }
}

TEST_F(Startup, ASpeechServiceThatDoesNotStartLeavesTheProgramRunningWithoutSpeech) {
    NarrixTest::FailCall("_beginthreadex", ERROR_NOT_ENOUGH_MEMORY);
    controller_.Start();
    NarrixTest::ClearFailures();
    ASSERT_TRUE(controller_.Running());
    EXPECT_EQ(Count("wWinMain  if (!KeyboardHook) Speech worker startup failed.\n"), 1u);
    EXPECT_EQ(TavixSpeechCallback, nullptr);
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 1u);
    EXPECT_EQ(controller_.Close(), 0);
}

}  // namespace
