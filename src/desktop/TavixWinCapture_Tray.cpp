// The notification icon: one icon on MainWindow, its tooltip, its menu and its balloons. The
// menu dispatches to what the hotkeys and the keyboard observer run: the help window, the stop
// and pause messages, and a close request to MainWindow, which shuts down in the usual order.
#include "NarrixResources.h"
#include "Narrix_VOCALIZE.h"
#include "TavixWinCapture.h"

namespace {

constexpr UINT kIconId = 1;
constexpr UINT kStartPollPeriod = 500;  // ms
constexpr UINT kTipUnits = 127;

enum TrayCommand : UINT { kHelpCommand = 1, kStopCommand, kPauseCommand, kQuitCommand };

const WCHAR kSecondStartName[] = TEXT("NarrixAlreadyRunning");

UINT TaskbarCreated = 0;  // registered once, with the second start's notice
UINT SecondStart = 0;
bool TrayWanted = false;  // from a successful start-up to the shutdown
bool TrayAdded = false;   // in the notification area now
UINT TrayVersion = 0;
HICON TrayIcon = nullptr;
bool TrayIconOwned = false;  // ours to destroy; the system's shared icon is not
WCHAR ShownTip[kTipUnits + 1] = {};
bool FailureShown = false;  // the balloon of a speech service that cannot speak, once a start

void Trace(const WCHAR* line) { OutputDebugStringW(line); }

bool SameText(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

// Copies text into a fixed member of size units, cut to fit and terminated.
void CopyText(WCHAR* member, UINT size, const WCHAR* text) {
    UINT at = 0;
    for (; at + 1 < size && text[at] != 0; ++at) member[at] = text[at];
    member[at] = 0;
}

NOTIFYICONDATAW IconData(UINT flags) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = MainWindow;
    data.uID = kIconId;
    data.uFlags = flags;
    return data;
}

void RegisterMessages() {
    if (TaskbarCreated == 0) TaskbarCreated = RegisterWindowMessageW(TEXT("TaskbarCreated"));
    if (SecondStart == 0) SecondStart = RegisterWindowMessageW(kSecondStartName);
}

// The program's own icon at the notification area's size, else the system's program icon.
void LoadTrayIcon() {
    const int size = GetSystemMetrics(SM_CXSMICON);
    TrayIcon = static_cast<HICON>(LoadImageW(AppInstance, MAKEINTRESOURCEW(IDI_NARRIX), IMAGE_ICON,
                                             size, size, LR_DEFAULTCOLOR));
    TrayIconOwned = TrayIcon != nullptr;
    if (TrayIcon == nullptr) {
        TrayIcon = static_cast<HICON>(
            LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, size, size, LR_SHARED));
    }
}

// What keeps speech from starting, as a line; false while speech is available or starting.
bool NoSpeechReason(WCHAR* reason) {
    if (TavixSpeechCallback == nullptr) {
        wsprintfW(reason, TEXT("the speech service did not start"));
        return true;
    }
    const LONG state = NarrixVocalizeStartState();
    if (state != NARRIX_SPEECH_FAILED && state != NARRIX_SPEECH_DAMAGED) return false;
    WCHAR name[MAX_PATH] = {};
    BOOL missing = FALSE;
    if (NarrixVocalizeFailedFile(name, MAX_PATH, &missing) == 0) {
        if (state == NARRIX_SPEECH_DAMAGED) return false;  // it has spoken again meanwhile
        wsprintfW(reason, TEXT("ONNX Runtime did not start"));
        return true;
    }
    for (WCHAR* c = name; *c != 0; ++c) {
        if (*c == TEXT('/')) *c = TEXT('\\');
    }
    wsprintfW(reason, missing ? TEXT("%s is missing") : TEXT("%s cannot be read"), name);
    return true;
}

// The tooltip for the speech service as it is now, and a rate key another program holds.
void DescribeSpeech(WCHAR* tip, bool& failed, WCHAR* reason) {
    failed = NoSpeechReason(reason);
    if (failed) {
        wsprintfW(tip, TEXT("Narrix\nNo speech: %s"), reason);
    } else if (NarrixVocalizeStartState() != NARRIX_SPEECH_STARTING) {
        wsprintfW(tip, TEXT("Narrix\nSpeaks what you copy with Ctrl+C"));
    } else {
        wsprintfW(tip, TEXT("Narrix\nStarting the voice"));
    }
    if (const WCHAR* taken = TavixTakenRateKeys()) {
        WCHAR* end = tip;
        while (*end != 0) ++end;
        wsprintfW(end, TEXT("\n%s taken by another program"), taken);
    }
}

void ShowBalloon(const WCHAR* title, const WCHAR* text, DWORD flags) {
    if (!TrayAdded) return;
    NOTIFYICONDATAW data = IconData(NIF_INFO | NIF_TIP | NIF_SHOWTIP);
    CopyText(data.szTip, kTipUnits + 1, ShownTip);
    CopyText(data.szInfoTitle, 64, title);
    CopyText(data.szInfo, 256, text);
    data.dwInfoFlags = flags;
    Trace(TEXT("TavixShowTrayBalloon b Shell_NotifyIconW(NIM_MODIFY, NIF_INFO)\n"));
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

// Why there is no speech, in a balloon: once a start, not again with a restarted task bar.
void ShowFailure(const WCHAR* reason) {
    if (FailureShown || !TrayAdded) return;
    FailureShown = true;
    ShowBalloon(TEXT("Narrix cannot speak"), reason, NIIF_WARNING);
}

// Brings the tooltip up to date; a speech service that has just failed shows why in a balloon.
void RefreshTip() {
    if (!TrayAdded) return;
    WCHAR tip[1024] = {};
    WCHAR reason[1024] = {};
    bool failed = false;
    DescribeSpeech(tip, failed, reason);
    WCHAR cut[kTipUnits + 1];
    CopyText(cut, kTipUnits + 1, tip);
    if (SameText(cut, ShownTip)) return;
    CopyText(ShownTip, kTipUnits + 1, cut);
    NOTIFYICONDATAW data = IconData(NIF_TIP | NIF_SHOWTIP);
    CopyText(data.szTip, kTipUnits + 1, ShownTip);
    Shell_NotifyIconW(NIM_MODIFY, &data);
    if (failed) ShowFailure(reason);
}

// While the voice loads, the tooltip is checked again every half second.
void FollowSpeechStart() {
    if (TavixSpeechCallback != nullptr && NarrixVocalizeStartState() == NARRIX_SPEECH_STARTING) {
        SetTimer(MainWindow, TIMER_TRAY, kStartPollPeriod, nullptr);
    } else {
        KillTimer(MainWindow, TIMER_TRAY);
    }
}

void AddIcon() {
    ShownTip[0] = 0;
    WCHAR tip[1024] = {};
    WCHAR reason[1024] = {};
    bool failed = false;
    DescribeSpeech(tip, failed, reason);
    NOTIFYICONDATAW data = IconData(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    data.uCallbackMessage = MSG_TRAY_ICON;
    data.hIcon = TrayIcon;
    CopyText(data.szTip, kTipUnits + 1, tip);
    TrayAdded = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    Trace(TrayAdded ? TEXT("TavixAddTrayIcon a Shell_NotifyIconW(NIM_ADD) TRUE\n")
                    : TEXT("TavixAddTrayIcon a Shell_NotifyIconW(NIM_ADD) FALSE\n"));
    if (!TrayAdded) return;
    CopyText(ShownTip, kTipUnits + 1, data.szTip);
    data.uVersion = NOTIFYICON_VERSION_4;
    TrayVersion = Shell_NotifyIconW(NIM_SETVERSION, &data) ? NOTIFYICON_VERSION_4 : 0;
    if (failed) ShowFailure(reason);
    FollowSpeechStart();
}

void RunCommand(UINT command) {
    if (TavixRateCommand(command)) return;
    switch (command) {
        case kHelpCommand:
            OpenHelp();
            break;
        case kStopCommand:
            if (TavixSpeechUnderway()) PostMessageW(MainWindow, MSG_STOP_SPEECH, 0, 0);
            break;
        case kPauseCommand:
            if (TavixSpeechUnderway()) PostMessageW(MainWindow, MSG_TOGGLE_SPEECH, 0, 0);
            break;
        case kQuitCommand:
            // Quitting ends the speech at once; a close request alone lets it play out.
            NarrixVocalizeStop();
            PostMessageW(MainWindow, WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

// The frontmost window another program shows that can take the foreground.
BOOL CALLBACK FindFrontWindow(HWND window, LPARAM parameter) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (process == GetCurrentProcessId() || !IsWindowVisible(window) ||
        (ex_style & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) != 0) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(parameter) = window;
    return FALSE;
}

// The controller window is never meant to be in front: after the menu the window that had the
// foreground gets it back, or, when the task bar had it, the frontmost window of another program.
void GiveForegroundBack(HWND before) {
    HWND next = before != MainWindow && IsWindow(before) ? before : nullptr;
    if (next == nullptr) EnumWindows(FindFrontWindow, reinterpret_cast<LPARAM>(&next));
    if (next != nullptr) SetForegroundWindow(next);
}

// The icon's menu at the screen point. The menu closes on a click elsewhere only when its
// window is in front, so MainWindow is made the foreground window first; the message posted
// after it lets a menu opened again behave (the system would otherwise close it at once).
void ShowMenu(int x, int y) {
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    const UINT speech = TavixSpeechUnderway() ? MF_STRING : MF_STRING | MF_GRAYED;
    const HMENU rate = TavixBuildRateMenu();
    bool built = rate != nullptr &&
                 AppendMenuW(menu, MF_STRING, kHelpCommand, TEXT("Help and settings")) &&
                 AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) &&
                 AppendMenuW(menu, speech, kStopCommand, TEXT("Stop speech")) &&
                 AppendMenuW(menu, speech, kPauseCommand, TEXT("Pause/Resume"));
    // Once in the menu, the rate popup goes with it.
    const bool rate_added =
        built && AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(rate), TEXT("Speech rate"));
    if (rate != nullptr && !rate_added) DestroyMenu(rate);
    built = rate_added && AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) &&
            AppendMenuW(menu, MF_STRING, kQuitCommand, TEXT("Quit Narrix"));
    UINT chosen = 0;
    if (built) {
        const HWND before = GetForegroundWindow();
        SetForegroundWindow(MainWindow);
        Trace(TEXT("TavixTrayMenu b TrackPopupMenu\n"));
        chosen = static_cast<UINT>(
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN,
                           x, y, 0, MainWindow, nullptr));
        Trace(TEXT("TavixTrayMenu a TrackPopupMenu\n"));
        PostMessageW(MainWindow, WM_NULL, 0, 0);
        // The controller window is never meant to be in front: the program the user worked in
        // gets the foreground back.
        if (GetForegroundWindow() == MainWindow) GiveForegroundBack(before);
    }
    DestroyMenu(menu);
    RunCommand(chosen);
}

void ShowMenuAtPointer() {
    POINT point{};
    GetCursorPos(&point);
    ShowMenu(point.x, point.y);
}

// The callback: with version 4 the event in the low word of the second parameter and the point
// in the first; with version 0 the mouse message as the second parameter.
void OnIconEvent(WPARAM first, LPARAM second) {
    if (TrayVersion == NOTIFYICON_VERSION_4) {
        switch (LOWORD(second)) {
            case WM_CONTEXTMENU:
                ShowMenu(static_cast<short>(LOWORD(first)), static_cast<short>(HIWORD(first)));
                break;
            case WM_LBUTTONDBLCLK:
            case NIN_KEYSELECT:
            case NIN_BALLOONUSERCLICK:
                OpenHelp();
                break;
            case WM_MOUSEMOVE:
                RefreshTip();
                break;
            default:
                break;
        }
        return;
    }
    switch (static_cast<UINT>(second)) {
        case WM_RBUTTONUP:
            ShowMenuAtPointer();
            break;
        case WM_LBUTTONDBLCLK:
            OpenHelp();
            break;
        case WM_MOUSEMOVE:
            RefreshTip();
            break;
        default:
            break;
    }
}

struct Notice {
    HWND own;
    UINT message;
};

BOOL CALLBACK NoticeInstance(HWND window, LPARAM parameter) {
    const Notice& notice = *reinterpret_cast<const Notice*>(parameter);
    WCHAR name[32] = {};
    if (window != notice.own && GetClassNameW(window, name, 32) > 0 &&
        SameText(name, TEXT("NarrixController"))) {
        PostMessageW(window, notice.message, 0, 0);
    }
    return TRUE;
}

}  // namespace

void TavixAddTrayIcon() {
    RegisterMessages();
    TrayWanted = true;
    if (TrayIcon == nullptr) LoadTrayIcon();
    AddIcon();
}

void TavixRemoveTrayIcon() {
    if (TrayAdded) {
        NOTIFYICONDATAW data = IconData(0);
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    TrayWanted = false;
    TrayAdded = false;
    if (TrayIconOwned) DestroyIcon(TrayIcon);
    TrayIcon = nullptr;
    TrayIconOwned = false;
}

bool TavixTrayMessage(HWND, UINT message, WPARAM first, LPARAM second) {
    if (message == MSG_TRAY_ICON) {
        if (TrayAdded &&
            (TrayVersion == NOTIFYICON_VERSION_4 ? HIWORD(second) : first) == kIconId) {
            OnIconEvent(first, second);
        }
        return true;
    }
    if (message == WM_TIMER && first == TIMER_TRAY) {
        RefreshTip();
        FollowSpeechStart();
        return true;
    }
    if (message == 0) return false;
    if (message == TaskbarCreated) {
        // The new task bar holds no icons: ours goes back in.
        TrayAdded = false;
        if (TrayWanted) AddIcon();
        return true;
    }
    if (message == SecondStart) {
        ShowBalloon(TEXT("Narrix"), TEXT("Narrix is already running"), NIIF_INFO);
        return true;
    }
    return false;
}

void TavixAnnounceSecondStart(HWND own) {
    const UINT message = RegisterWindowMessageW(kSecondStartName);
    if (message == 0) return;
    const Notice notice{own, message};
    EnumWindows(NoticeInstance, reinterpret_cast<LPARAM>(&notice));
}

void TavixResetTray() {
    TrayWanted = false;
    TrayAdded = false;
    TrayVersion = 0;
    TrayIcon = nullptr;
    TrayIconOwned = false;
    ShownTip[0] = 0;
    FailureShown = false;
}
