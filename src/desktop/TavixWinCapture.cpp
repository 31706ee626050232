// The controller's entry point: settings, the controller window, the clipboard listener, the tip
// window, the hotkeys, the keyboard hook and the speech service, the message loop, and the
// shutdown that releases them in a fixed order.
#include "TavixWinCapture.h"

#include "Narrix_VOCALIZE.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
HHOOK KeyboardHook = nullptr;
HWND TipWindow = nullptr;
DWORD ClipboardListenerStage = 0;
TavixSettings Settings;
TavixSpeechCallbackType TavixSpeechCallback = nullptr;

const TavixSettingValue TavixSettingValues[kSettingCount] = {
    {TEXT("VisualTip"), &TavixSettings::VisualTip},
    {TEXT("VoiceTip"), &TavixSettings::VoiceTip},
    {TEXT("SpeakBefore"), &TavixSettings::SpeakBefore},
    {TEXT("SpeakAfter"), &TavixSettings::SpeakAfter},
    {TEXT("NumberEcho"), &TavixSettings::NumberEcho},
    {TEXT("CharacterEcho"), &TavixSettings::CharacterEcho},
};

namespace {

constexpr int kHotKeyCount = 7;
// The hotkeys in registration order: id and key, all with Shift and no repeat.
constexpr struct {
    int id;
    UINT key;
} kHotKeys[kHotKeyCount] = {
    {HOT_CUT, VK_F7},  {HOT_EDIT, VK_F2},  {HOT_PASTE, VK_F8}, {HOT_APPEND, VK_F9},
    {HOT_HELP, VK_F1}, {HOT_SPEAK, VK_F6}, {HOT_CASE, VK_F3},
};

typedef BOOL(WINAPI* ClipboardListenerFunction)(HWND);

// The listener function of the loaded "user32.dll", looked up by name; nothing is loaded.
ClipboardListenerFunction FindListenerFunction(const char* name) {
    const HMODULE user32 = GetModuleHandleW(TEXT("user32.dll"));
    if (user32 == nullptr) return nullptr;
    return reinterpret_cast<ClipboardListenerFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

// Registers MainWindow for WM_CLIPBOARDUPDATE, setting ClipboardListenerStage before each step;
// false with the last error of the failed step.
bool AddClipboardListener() {
    ClipboardListenerStage = 1;
    if (!IsWindow(MainWindow)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    ClipboardListenerStage = 2;
    const HMODULE user32 = GetModuleHandleW(TEXT("user32.dll"));
    if (user32 == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    ClipboardListenerStage = 3;
    // Through void (*)(), the type that stands for any function.
    const auto add = reinterpret_cast<ClipboardListenerFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "AddClipboardFormatListener")));
    if (add == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    ClipboardListenerStage = 4;
    SetLastError(0);
    return add(MainWindow) != FALSE;
}

// The failure report of the clipboard listener, on the debugger output.
void ReportClipboardListenerFailure() {
    const DWORD error = GetLastError();
    WCHAR report[1024];
    wsprintfW(report,
              TEXT("WinMain Clipboard listener registration failed.\r\nStage: %lu\r\nWindows "
                   "error: %lu\r\nMainWindow valid: %lu\r\nMainWindow handle: %p"),
              ClipboardListenerStage, error, static_cast<DWORD>(IsWindow(MainWindow) ? 1 : 0),
              static_cast<void*>(MainWindow));
    OutputDebugStringW(report);
}

// A message that kept the thread from answering the keyboard hook this long may have cost the
// hook: the system removes a low-level hook that does not answer within its time-out (1000 ms
// at most, less where the user set it lower) and tells no one.
constexpr DWORD kHookAtRisk = 200;  // ms

// Installs the hook anew, then removes the old one if the system has not already done so; the
// old one stays if the new one cannot be installed.
void RenewKeyboardHook() {
    const HHOOK renewed = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, AppInstance, 0);
    if (renewed == nullptr) return;
    const HHOOK old = KeyboardHook;
    KeyboardHook = renewed;
    if (!UnhookWindowsHookEx(old)) {
        OutputDebugStringW(TEXT("wWinMain  keyboard observer lost, installed again\n"));
        TavixRebuildKeyLatches();  // the hook saw none of the keys meanwhile
    }
}

void CreateTipWindow() {
    TipWindow = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TEXT("STATIC"),
                                TEXT(""), WS_POPUP | WS_BORDER | SS_NOPREFIX | SS_CENTER, 0, 0, 100,
                                30, nullptr, nullptr, AppInstance, nullptr);
    if (TipWindow != nullptr) {
        SendMessageW(TipWindow, WM_SETFONT,
                     reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }
}

// Every module-level value of the controller as it is when the program starts.
void ResetControllerState(HINSTANCE instance) {
    AppInstance = instance;
    MainWindow = nullptr;
    KeyboardHook = nullptr;
    TipWindow = nullptr;
    ClipboardListenerStage = 0;
    Settings = TavixSettings{};
    TavixSpeechCallback = nullptr;
    EmptyBuffer();
    TavixResetKeyboardObserver();
    TavixResetCaptures();
    TavixResetEditor();
    TavixResetCaseConverter();
    TavixResetHelp();
    TavixResetTray();
    TavixResetSpeechRate();
}

void Shutdown(const BOOL (&registered)[kHotKeyCount]) {
    TavixRemoveTrayIcon();
    TavixSpeechCallback = nullptr;
    // The hook and the hotkeys go before the wait for the speech service, which lets an
    // utterance play to its end: until they are gone, every key of the desktop waits on this
    // thread.
    if (KeyboardHook != nullptr) UnhookWindowsHookEx(KeyboardHook);
    KeyboardHook = nullptr;
    for (int i = 0; i < kHotKeyCount; ++i) {
        if (registered[i]) UnregisterHotKey(MainWindow, kHotKeys[i].id);
    }
    TavixUnregisterRateHotKeys();
    NarrixVocalizeTerminate();
    if (TipWindow != nullptr) DestroyWindow(TipWindow);
    TipWindow = nullptr;
    CancelAppend();
    if (MainWindow != nullptr) {
        if (const ClipboardListenerFunction remove =
                FindListenerFunction("RemoveClipboardFormatListener")) {
            remove(MainWindow);
        }
        if (MainWindow != nullptr) DestroyWindow(MainWindow);
        MainWindow = nullptr;
    }
}

}  // namespace

void TavixSetSpeechCallback(TavixSpeechCallbackType callback) { TavixSpeechCallback = callback; }

void TavixRegisterWindowClass(const WCHAR* name, WNDPROC procedure, int colour) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = AppInstance;
    // The ANSI call with the wide headers' resource number.
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(colour + 1));
    window_class.lpszClassName = name;
    RegisterClassW(&window_class);  // already there from an earlier opening: fine
}

INPUT TavixKeyInput(WORD key, bool up, ULONG_PTR extra) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    input.ki.dwExtraInfo = extra;
    return input;
}

void TavixSpeakText(const WCHAR* text) {
    if (TavixSpeechCallback != nullptr) TavixSpeechCallback(text);
}

HKEY TavixCreateSettingsKey() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, TEXT("Software\\Narrix"), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

void TavixLoadSettings() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TEXT("Software\\Narrix"), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    for (const TavixSettingValue& value : TavixSettingValues) {
        DWORD type = 0;
        DWORD size = sizeof(DWORD);
        DWORD data = 0;
        if (RegQueryValueExW(key, value.name, nullptr, &type, reinterpret_cast<BYTE*>(&data),
                             &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof(DWORD)) {
            Settings.*value.flag = data != 0 ? 1 : 0;
        }
    }
    RegCloseKey(key);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    ResetControllerState(instance);
    BOOL registered[kHotKeyCount] = {};
    TavixLoadSettings();
    TavixLoadSpeechRate();

    WNDCLASSW controller_class{};
    controller_class.lpfnWndProc = MainProc;
    controller_class.hInstance = AppInstance;
    controller_class.lpszClassName = TEXT("NarrixController");
    if (RegisterClassW(&controller_class) == 0) return 1;
    MainWindow = CreateWindowExW(0, TEXT("NarrixController"), TEXT("Narrix"), 0, 0, 0, 0, 0,
                                 nullptr, nullptr, AppInstance, nullptr);
    if (MainWindow == nullptr) return 1;

    if (!AddClipboardListener()) {
        ReportClipboardListenerFailure();
        Shutdown(registered);
        return 0;
    }
    CreateTipWindow();
    bool all_registered = true;
    for (int i = 0; i < kHotKeyCount; ++i) {
        registered[i] =
            RegisterHotKey(MainWindow, kHotKeys[i].id, MOD_SHIFT | MOD_NOREPEAT, kHotKeys[i].key);
        all_registered = all_registered && registered[i];
    }
    if (!all_registered) {
        OutputDebugStringW(TEXT("wWinMain  One or more Narrix hotkeys are already in use\n"));
        TavixAnnounceSecondStart(MainWindow);
        Shutdown(registered);
        return 0;
    }
    TavixRegisterRateHotKeys();
    KeyboardHook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, AppInstance, 0);
    if (KeyboardHook == nullptr) {
        OutputDebugStringW(
            TEXT("wWinMain  if (!KeyboardHook) Unable to install Ctrl+C keyboard observer.\n"));
        Shutdown(registered);
        return 0;
    }
    if (NarrixVocalizeInitialize()) {
        TavixSpeechCallback = NarrixVocalizeText;
        TavixApplySpeechRate();
    } else {
        OutputDebugStringW(TEXT("wWinMain  if (!KeyboardHook) Speech worker startup failed.\n"));
    }
    TavixAddTrayIcon();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        const DWORD started = GetTickCount();
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (GetTickCount() - started >= kHookAtRisk) RenewKeyboardHook();
    }
    Shutdown(registered);
    return 0;
}
