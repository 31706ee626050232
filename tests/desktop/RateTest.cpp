// The speech rate on the simulated desktop: the help window's and the icon's "Speech rate" menus
// and Shift+F11 / Shift+F12 change it, it is stored and survives a restart, and the next text is
// spoken at it (the test voice follows the length scale as a voice does) while one already
// playing is not cut.
#include "WindowsSupport.h"

namespace {

using namespace ControllerTest;
using Kind = NarrixTest::AudioEvent::Kind;
using NarrixTest::DwordData;

constexpr char16_t kKey[] = u"Software\\Narrix";

UINT PercentId(LONG percent) { return kRatePercentId + static_cast<UINT>(percent) / 10; }

// The stored rate; -1 when it is missing or not a DWORD.
long StoredRate() {
    const auto value = NarrixTest::GetRegistryValue(kKey, u"SpeechRate");
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return -1;
    return value->data[0] | value->data[1] << 8;
}

// The rate items of the menu that carry a check mark.
std::vector<LONG> CheckedRates(HMENU menu) {
    std::vector<LONG> checked;
    for (LONG percent = kRateSlowest; percent <= kRateFastest; percent += 10) {
        if ((GetMenuState(menu, PercentId(percent), MF_BYCOMMAND) & MF_CHECKED) != 0) {
            checked.push_back(percent);
        }
    }
    return checked;
}

class Rate : public ControllerTestBase {
protected:
    void Start() {
        controller_.Start();
        ASSERT_TRUE(controller_.Running());
    }
    void OpenHelp() {
        Hotkey(VK_F1);
        ASSERT_NE(HelpWindow, nullptr);
        ASSERT_NE(HelpRateMenu, nullptr);
    }
    void ChooseInHelp(UINT id) {
        ASSERT_TRUE(NarrixTest::ChooseMenuItem(HelpWindow, id));
        ASSERT_TRUE(NarrixTest::Settle());
    }
    void ChooseInIconMenu(UINT id) {
        ASSERT_TRUE(NarrixTest::UseNotifyIcon(controller_.Window(), 1,
                                              NarrixTest::IconGesture::RightClick));
        ASSERT_TRUE(NarrixTest::Settle());
        ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(id));
        ASSERT_TRUE(NarrixTest::Settle());
    }
    // The frames of the one utterance of the text, spoken through the controller.
    uint64_t FramesOf(const std::u16string& text) {
        const std::size_t before = NarrixTest::AudioSessions().size();
        NarrixVocalizeText(text.c_str());
        EXPECT_TRUE(NarrixTest::WaitForAudio(
            [&](const auto& sessions) {
                return sessions.size() == before + 1 && sessions.back().Closed();
            },
            kSafety));
        const auto sessions = NarrixTest::AudioSessions();
        return sessions.size() == before + 1 ? sessions.back().FramesWritten() : 0;
    }
};

TEST_F(Rate, TheMenusAndHotkeysSetTheRateWhichIsStoredAndRestoredByTheDefaults) {
    Start();
    OpenHelp();
    EXPECT_EQ(CheckedRates(HelpRateMenu), std::vector<LONG>{100});
    struct Step {
        const char* name;
        std::function<void()> act;
        LONG rate;
    };
    const Step steps[] = {
        {"help: faster", [&] { ChooseInHelp(kRateFasterId); }, 110},
        {"help: 150 %", [&] { ChooseInHelp(PercentId(150)); }, 150},
        {"help: slower", [&] { ChooseInHelp(kRateSlowerId); }, 140},
        {"help: normal", [&] { ChooseInHelp(kRateNormalId); }, 100},
        {"icon: 240 %", [&] { ChooseInIconMenu(PercentId(240)); }, 240},
        {"Shift+F12", [&] { Hotkey(VK_F12); }, 250},
        {"Shift+F12 at the fastest", [&] { Hotkey(VK_F12); }, 250},
        {"icon: 60 %", [&] { ChooseInIconMenu(PercentId(60)); }, 60},
        {"Shift+F11", [&] { Hotkey(VK_F11); }, 50},
        {"Shift+F11 at the slowest", [&] { Hotkey(VK_F11); }, 50},
        {"icon: faster", [&] { ChooseInIconMenu(kRateFasterId); }, 60},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(SpeechRatePercent, step.rate);
        EXPECT_EQ(StoredRate(), step.rate);
        EXPECT_EQ(CheckedRates(HelpRateMenu), std::vector<LONG>{step.rate});
    }
    // The hotkeys show the new rate in the tip.
    Hotkey(VK_F12);
    WCHAR tip[128] = {};
    GetWindowTextW(Tip(), tip, 128);
    EXPECT_EQ(std::u16string(tip), u"Speech rate 70 % | Shift+F11 Slower | Shift+F12 Faster");
    // The icon's menu checks the current rate too.
    ASSERT_TRUE(
        NarrixTest::UseNotifyIcon(controller_.Window(), 1, NarrixTest::IconGesture::RightClick));
    ASSERT_TRUE(NarrixTest::Settle());
    const auto menu = NarrixTest::OpenPopupMenu();
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(CheckedRates(menu->menu), std::vector<LONG>{70});
    ASSERT_TRUE(NarrixTest::ClickOutsidePopupMenu());
    ASSERT_TRUE(NarrixTest::Settle());
    // "Restore default settings" restores the voice's own rate with the six settings.
    ChooseInHelp(2007);
    EXPECT_EQ(SpeechRatePercent, 100);
    EXPECT_EQ(StoredRate(), 100);
    EXPECT_EQ(CheckedRates(HelpRateMenu), std::vector<LONG>{100});
    EXPECT_TRUE(NarrixTest::Beeps().empty());
}

TEST_F(Rate, TheStoredRateIsReadAtStartAndOneOutOfRangeIsTakenAtItsEnd) {
    struct Case {
        const char* name;
        std::optional<NarrixTest::RegistryData> stored;
        LONG rate;
    };
    const Case cases[] = {
        {"none", std::nullopt, 100},
        {"130", DwordData(130), 130},
        {"too fast", DwordData(300), 250},
        {"too slow", DwordData(7), 50},
        {"a string", NarrixTest::TextData(u"130"), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        NarrixTest::UseEmptyRegistry(folder_.file(std::string("registry-") + c.name));
        if (c.stored) ASSERT_TRUE(NarrixTest::SetRegistryValue(kKey, u"SpeechRate", *c.stored));
        Start();
        EXPECT_EQ(SpeechRatePercent, c.rate);
        EXPECT_EQ(controller_.Close(), 0);
    }
    // A rate set survives a restart.
    ASSERT_TRUE(NarrixTest::ResetDesktop());
    Start();
    Hotkey(VK_F12);
    EXPECT_EQ(controller_.Close(), 0);
    ASSERT_TRUE(NarrixTest::ResetDesktop());
    Start();
    EXPECT_EQ(SpeechRatePercent, 110);  // the last case's 100, a step faster
}

TEST_F(Rate, TheNextTextIsSpokenAtTheNewRateAndOneAlreadyPlayingIsNotCut) {
    Start();
    ASSERT_TRUE(WaitForSpeechStart());
    const std::u16string text = u"zebrafish hello world";
    const uint64_t normal = FramesOf(text);
    ASSERT_GT(normal, 0u);
    const uint64_t ids = normal / 200;  // the test voice sounds 200 samples an ID at 100 %
    Hotkey(VK_F11);  // 90 %: a length scale of 1 / 0.9, floor(222.2) samples an ID
    EXPECT_EQ(FramesOf(text), ids * 222);
    OpenHelp();
    ChooseInHelp(PercentId(200));
    EXPECT_EQ(FramesOf(text), normal / 2);

    // A change while a text plays leaves it as it was taken.
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::RealTime);
    NarrixVocalizeText(text.c_str());
    ASSERT_TRUE(NarrixTest::WaitForAudio(
        [](const auto& sessions) { return !sessions.empty() && sessions.back().Has(Kind::Write); },
        kSafety));
    ChooseInHelp(kRateNormalId);
    ASSERT_TRUE(NarrixTest::WaitForAudio(
        [](const auto& sessions) { return !sessions.empty() && sessions.back().Closed(); },
        kSafety));
    const NarrixTest::AudioSession played = NarrixTest::AudioSessions().back();
    EXPECT_FALSE(played.Has(Kind::Reset));
    EXPECT_EQ(played.FramesPlayed(), played.FramesWritten());
    EXPECT_EQ(played.FramesWritten(), normal / 2);
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::Instant);
    EXPECT_EQ(FramesOf(text), normal);
}

TEST_F(Rate, ARateKeyAnotherProgramHoldsLeavesTheStartAndTheTooltipSaysWhichKey) {
    NarrixTest::Program other(u"C:\\Programs\\other.exe");
    const HWND owner = other.Create(u"Other", u"", WS_OVERLAPPED);
    other.Run([&] { ASSERT_TRUE(RegisterHotKey(owner, 1, MOD_SHIFT, VK_F12)); });
    Start();
    EXPECT_EQ(NarrixTest::KeyboardHooks(), 1u);
    ASSERT_TRUE(WaitForSpeechStart());
    ASSERT_TRUE(NarrixTest::Advance(500));  // the tooltip follows the voice's start
    const auto icons = NarrixTest::NotifyIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip,
              u"Narrix\nSpeaks what you copy with Ctrl+C\nShift+F12 is taken by another program");
    Hotkey(VK_F11);
    EXPECT_EQ(SpeechRatePercent, 90);
    EXPECT_EQ(controller_.Close(), 0);
    // Its hotkey stays the other program's; Narrix's own are gone.
    const auto hotkeys = NarrixTest::HotKeys();
    ASSERT_EQ(hotkeys.size(), 1u);
    EXPECT_EQ(hotkeys[0].window, owner);
    other.Run([&] { UnregisterHotKey(owner, 1); });
}

}  // namespace
