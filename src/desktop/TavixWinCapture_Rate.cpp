// The speech rate the user sets: a percentage of the voice's own rate, stored beside the six
// settings as the REG_DWORD "SpeechRate", changed from the "Speech rate" menus of the help
// window and of the notification icon and with two hotkeys of its own. A change reaches the
// speech service at once and holds from the next text on.
#include <algorithm>

#include "Narrix_VOCALIZE.h"
#include "TavixWinCapture.h"

LONG SpeechRatePercent = kRateNormal;
HMENU HelpRateMenu = nullptr;

namespace {

constexpr WCHAR kRateValue[] = TEXT("SpeechRate");
constexpr LONG kRateStep = 10;
// The two hotkeys, with Shift and no repeat, clear of the seven and of Shift+F10 (the system's
// context menu key); whether each could be registered.
constexpr struct {
    int id;
    UINT key;
} kRateHotKeys[2] = {{HOT_RATE_SLOWER, VK_F11}, {HOT_RATE_FASTER, VK_F12}};
BOOL RateHotKeyRegistered[2] = {};

void Apply() {
    if (TavixSpeechCallback != nullptr) NarrixVocalizeSetRate(static_cast<UINT>(SpeechRatePercent));
}

void Store() {
    const HKEY key = TavixCreateSettingsKey();
    if (key == nullptr) return;
    const DWORD data = static_cast<DWORD>(SpeechRatePercent);
    RegSetValueExW(key, kRateValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                   sizeof data);
    RegCloseKey(key);
}

// Takes the new rate: in the service, the registry and the help window's check marks.
void SetRate(LONG percent) {
    SpeechRatePercent = std::clamp<LONG>(percent, kRateSlowest, kRateFastest);
    Apply();
    Store();
    TavixUpdateRateMenu(HelpRateMenu);
}

}  // namespace

void TavixLoadSpeechRate() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TEXT("Software\\Narrix"), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    DWORD type = 0;
    DWORD size = sizeof(DWORD);
    DWORD data = 0;
    if (RegQueryValueExW(key, kRateValue, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(DWORD)) {
        SpeechRatePercent = static_cast<LONG>(std::clamp<DWORD>(data, kRateSlowest, kRateFastest));
    }
    RegCloseKey(key);
}

void TavixApplySpeechRate() { Apply(); }

HMENU TavixBuildRateMenu() {
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return nullptr;
    bool built = AppendMenuW(menu, MF_STRING, kRateSlowerId, TEXT("&Slower\tShift+F11")) &&
                 AppendMenuW(menu, MF_STRING, kRateNormalId, TEXT("&Normal")) &&
                 AppendMenuW(menu, MF_STRING, kRateFasterId, TEXT("&Faster\tShift+F12")) &&
                 AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (LONG percent = kRateSlowest; built && percent <= kRateFastest; percent += kRateStep) {
        WCHAR text[16];
        wsprintfW(text, TEXT("%ld %%"), percent);
        built = AppendMenuW(menu, MF_STRING, kRatePercentId + percent / kRateStep, text);
    }
    if (!built) {
        DestroyMenu(menu);
        return nullptr;
    }
    TavixUpdateRateMenu(menu);
    return menu;
}

void TavixUpdateRateMenu(HMENU menu) {
    if (menu == nullptr) return;
    for (LONG percent = kRateSlowest; percent <= kRateFastest; percent += kRateStep) {
        CheckMenuItem(menu, kRatePercentId + percent / kRateStep,
                      MF_BYCOMMAND | (percent == SpeechRatePercent ? MF_CHECKED : MF_UNCHECKED));
    }
}

bool TavixRateCommand(UINT id) {
    if (id == kRateSlowerId) {
        SetRate(SpeechRatePercent - kRateStep);
    } else if (id == kRateNormalId) {
        SetRate(kRateNormal);
    } else if (id == kRateFasterId) {
        SetRate(SpeechRatePercent + kRateStep);
    } else if (id >= kRatePercentId + kRateSlowest / kRateStep &&
               id <= kRatePercentId + kRateFastest / kRateStep) {
        SetRate(static_cast<LONG>(id - kRatePercentId) * kRateStep);
    } else {
        return false;
    }
    return true;
}

void TavixStepSpeechRate(bool faster) {
    SetRate(SpeechRatePercent + (faster ? kRateStep : -kRateStep));
    const WCHAR* limit = SpeechRatePercent == kRateFastest   ? TEXT(" (fastest)")
                         : SpeechRatePercent == kRateSlowest ? TEXT(" (slowest)")
                                                             : TEXT("");
    if (Settings.VoiceTip && TavixSpeechCallback != nullptr) {
        WCHAR spoken[48];
        wsprintfW(spoken, TEXT("Speech rate %ld%%%s"), SpeechRatePercent, limit);
        TavixSpeechCallback(spoken);
    }
    if (Settings.VisualTip && TipWindow != nullptr) {
        WCHAR tip[96];
        wsprintfW(tip, TEXT("Speech rate %ld %%%s | Shift+F11 Slower | Shift+F12 Faster"),
                  SpeechRatePercent, limit);
        ShowTipVisual(tip);
    }
}

void TavixRestoreSpeechRate() { SetRate(kRateNormal); }

void TavixRegisterRateHotKeys() {
    for (int i = 0; i < 2; ++i) {
        RateHotKeyRegistered[i] = RegisterHotKey(MainWindow, kRateHotKeys[i].id,
                                                 MOD_SHIFT | MOD_NOREPEAT, kRateHotKeys[i].key);
    }
}

void TavixUnregisterRateHotKeys() {
    for (int i = 0; i < 2; ++i) {
        if (RateHotKeyRegistered[i]) UnregisterHotKey(MainWindow, kRateHotKeys[i].id);
        RateHotKeyRegistered[i] = FALSE;
    }
}

const WCHAR* TavixTakenRateKeys() {
    if (!RateHotKeyRegistered[0] && !RateHotKeyRegistered[1])
        return TEXT("Shift+F11 and Shift+F12 are");
    if (!RateHotKeyRegistered[0]) return TEXT("Shift+F11 is");
    if (!RateHotKeyRegistered[1]) return TEXT("Shift+F12 is");
    return nullptr;
}

void TavixResetSpeechRate() {
    SpeechRatePercent = kRateNormal;
    HelpRateMenu = nullptr;
    RateHotKeyRegistered[0] = RateHotKeyRegistered[1] = FALSE;
}
