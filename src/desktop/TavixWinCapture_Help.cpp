// The help and configuration window (Shift+F1): the help page in a read-only field, a "Click to
// Hide" button and the "&Configuration" menu of the six settings, each change applied at once and
// written to the registry.
#include <algorithm>

#include "TavixWinCapture.h"

// Set for as long as the window exists, hidden or not; WM_DESTROY clears it. OpenHelp relies on
// this to choose between showing the old window and creating a new one.
HWND HelpWindow = nullptr;
HWND HelpHideButton = nullptr;
// The popup alone, not the menu bar. Once attached, it is destroyed along with the bar, so this
// handle must be cleared whenever the bar goes.
HMENU ConfigurationMenu = nullptr;

// 34 lines, each ended by CR LF; the key column is 13 characters wide.
const WCHAR HelpText[] = TEXT("Narrix for Windows\r\n") TEXT("\r\n")
    TEXT("CONTEXTUAL CAPTURE and SPEAKING\r\n") TEXT("\r\n") TEXT(
        "Ctrl+C       Speak and Copy selected text or capture context to the cut-paste buffer \r\n")
        TEXT("             Selected files: full paths\r\n") TEXT(
            "             Standard dialogs: window image\r\n")
            TEXT("             Other windows: title and program\r\n") TEXT(
                "             Captured text is spoken by default\r\n")
                TEXT("===============================\r\n") TEXT(
                    "Esc          Stop Speaking\r\n") TEXT("===============================\r\n")
                    TEXT("SpaceBar     Togle Speaking (stop and start) \r\n") TEXT(
                        "===============================\r\n") TEXT("\r\n")
                        TEXT("BUFFER OPERATIONS\r\n") TEXT("\r\n") TEXT(
                            "Shift+F6     Speak the current cut-paste buffer contenets\r\n")
                            TEXT("Shift+F7     Copy the selected text to the cut-paste buffer\r\n")
                                TEXT(
                                    "Shift+F9     Append the selected text to the cut-paste "
                                    "buffer\r\n") TEXT("Shift+F2     Edit the cut-paste buffer\r\n")
                                    TEXT(
                                        "Shift+F8     Paste the cut-paste buffer contenets to teh "
                                        "cursor position\r\n") TEXT("\r\n") TEXT("HELP\r\n")
                                        TEXT("\r\n") TEXT(
                                            "Shift+F1     Open this help page\r\n") TEXT("\r\n")
                                            TEXT("ACKNOWLEDGMENT\r\n") TEXT("\r\n") TEXT(
                                                "A single-line tip appears beside the mouse.\r\n")
                                                TEXT("Move the mouse to dismiss the tip.\r\n")
                                                    TEXT("\r\n") TEXT(
                                                        "Note: Ctrl+C does not delete selected "
                                                        "text.\r\n")
                                                        TEXT(
                                                            "Window images are stored in the "
                                                            "Windows clipboard.\r\n");

namespace {

// A child of the help window: Windows destroys it with its parent, and only the handle has to be
// reset here.
HWND helpEdit = nullptr;

constexpr int kHideButtonId = 110;
// An id minus 2001 is the index into TavixSettingValues, so 2004 means entry 3. The ids must stay
// consecutive and in that table's order, and kRestoreDefaultsId must stay beyond them, because
// OnCommand tests the settings range first.
constexpr int kFirstSettingId = 2001;  // 2001 to 2006: the settings in the record's order
constexpr int kRestoreDefaultsId = 2007;
constexpr int kButtonWidth = 180;
constexpr int kButtonHeight = 42;
// In a client area 500 high the field ends at 435 and the button runs from 448 to 490, which
// leaves 13 above it and 10 below. Change the two margins and the button height together.
constexpr int kFieldMargin = 65;   // below the field: the button's band
constexpr int kButtonMargin = 52;  // from the button's top to the bottom of the window

// The popup's items in menu order; an id of 0 is a separator.
constexpr struct {
    // Only the id ties an item to its setting; the order here affects nothing but the display.
    UINT id;
    const WCHAR* text;
} kMenuItems[] = {
    {2001, TEXT("Visual capture acknowledgment")},
    {2002, TEXT("Spoken capture acknowledgment")},
    {0, nullptr},
    {2003, TEXT("Speak selection before capture")},
    {2004, TEXT("Speak captured text after Ctrl+C / Shift+F7")},
    {0, nullptr},
    {2005, TEXT("Vocalize completed numerical entries")},
    {2006, TEXT("Vocalize characters during input")},
    {0, nullptr},
    {kRestoreDefaultsId, TEXT("Restore default settings")},
};

// The position and size of 0 are ignored because of SWP_NOMOVE and SWP_NOSIZE. HWND_TOPMOST lasts,
// so the window stays above ordinary windows even after it loses the focus.
void ShowOnTop(HWND window) {
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
}

// The menu bar with its popup in ConfigurationMenu; null (and no popup) when it cannot be built.
HMENU BuildMenu() {
    const HMENU bar = CreateMenu();
    ConfigurationMenu = CreatePopupMenu();
    bool built = bar != nullptr && ConfigurationMenu != nullptr;
    for (const auto& item : kMenuItems) {
        if (!built) break;
        built = item.id == 0 ? AppendMenuW(ConfigurationMenu, MF_SEPARATOR, 0, nullptr)
                             : AppendMenuW(ConfigurationMenu, MF_STRING, item.id, item.text);
    }
    // The speech rate, below the settings.
    HelpRateMenu = built ? TavixBuildRateMenu() : nullptr;
    built = built && HelpRateMenu != nullptr &&
            AppendMenuW(ConfigurationMenu, MF_SEPARATOR, 0, nullptr) &&
            AppendMenuW(ConfigurationMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(HelpRateMenu),
                        TEXT("Speech &rate"));
    built = built && AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(ConfigurationMenu),
                                 TEXT("&Configuration"));
    if (built) return bar;
    // The window opens without its menu rather than not at all.
    if (bar != nullptr) DestroyMenu(bar);
    if (ConfigurationMenu != nullptr) DestroyMenu(ConfigurationMenu);  // with its rate popup
    if (HelpRateMenu != nullptr && IsMenu(HelpRateMenu)) DestroyMenu(HelpRateMenu);
    ConfigurationMenu = nullptr;
    HelpRateMenu = nullptr;
    return nullptr;
}

// Runs inside CreateWindowExW, while HelpWindow is still null, so it works with the window passed
// in. The sizes given to the children are provisional; OnSize places them when WM_SIZE arrives.
void OnCreate(HWND window) {
    // A stock object, which the program need not delete, so both controls can share it.
    const WPARAM font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    // The null menu argument gives this child the id 0, so its notifications reach OnCommand with
    // an id that matches no case and are dropped.
    helpEdit = CreateWindowExW(
        WS_EX_CLIENTEDGE, TEXT("EDIT"), HelpText,
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 0, 0, 100,
        100, window, nullptr, AppInstance, nullptr);
    if (helpEdit != nullptr) SendMessageW(helpEdit, WM_SETFONT, font, TRUE);
    HelpHideButton = CreateWindowExW(
        0, TEXT("BUTTON"), TEXT("Click to Hide"), WS_CHILD | WS_VISIBLE, 0, 0, kButtonWidth,
        kButtonHeight, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHideButtonId)),
        AppInstance, nullptr);
    if (HelpHideButton != nullptr) SendMessageW(HelpHideButton, WM_SETFONT, font, TRUE);
}

void OnSize(LPARAM size) {
    const int width = LOWORD(size);
    const int height = HIWORD(size);
    if (helpEdit != nullptr) {
        // Taking the larger value first keeps the height from going negative: a client area 40
        // high gives 65 - 65 = 0.
        MoveWindow(helpEdit, 0, 0, width, std::max(height, kFieldMargin) - kFieldMargin, TRUE);
    }
    if (HelpHideButton != nullptr) {
        // Centres the button: a width of 700 puts its left edge at (700 - 180) / 2 = 260.
        MoveWindow(HelpHideButton, (width - kButtonWidth) / 2,
                   std::max(height, kButtonMargin) - kButtonMargin, kButtonWidth, kButtonHeight,
                   TRUE);
    }
}

// All six flags, whatever changed, each as a REG_DWORD of its own name.
void StoreSettings() {
    const HKEY key = TavixCreateSettingsKey();
    if (key == nullptr) return;
    for (const TavixSettingValue& value : TavixSettingValues) {
        const DWORD data = static_cast<DWORD>(Settings.*value.flag);
        RegSetValueExW(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                       sizeof data);
    }
    RegCloseKey(key);
}

void OnCommand(HWND window, WORD id) {
    if (id == kHideButtonId) {
        ShowWindow(window, SW_HIDE);
        return;
    }
    if (id >= kFirstSettingId && id < kFirstSettingId + kSettingCount) {
        LONG& flag = Settings.*TavixSettingValues[id - kFirstSettingId].flag;
        flag = flag == 0 ? 1 : 0;
    } else if (id == kRestoreDefaultsId) {
        Settings = TavixSettings{};
        TavixRestoreSpeechRate();
    } else {
        TavixRateCommand(id);
        return;
    }
    StoreSettings();
    TavixUpdateSettingsMenu();
}

}  // namespace

void TavixResetHelp() {
    HelpWindow = nullptr;
    HelpHideButton = nullptr;
    ConfigurationMenu = nullptr;
    HelpRateMenu = nullptr;
    helpEdit = nullptr;
}

void OpenHelp() {
    HideTip();
    if (HelpWindow != nullptr) {
        ShowWindow(HelpWindow, SW_RESTORE);  // shows a hidden window too
        ShowOnTop(HelpWindow);
        return;
    }
    TavixRegisterWindowClass(TEXT("NarrixHelp"), HelpProc, COLOR_WINDOW);
    const HMENU bar = BuildMenu();
    TavixUpdateSettingsMenu();
    HelpWindow = CreateWindowExW(0, TEXT("NarrixHelp"), TEXT("Narrix - Help and Configuration"),
                                 WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                 700, 550, nullptr, bar, AppInstance, nullptr);
    if (HelpWindow != nullptr) {
        ShowOnTop(HelpWindow);
        if (HelpWindow != nullptr) return;
    }
    // Not created, or already gone: the menu goes too.
    if (bar != nullptr && IsMenu(bar)) DestroyMenu(bar);
    ConfigurationMenu = nullptr;
    HelpRateMenu = nullptr;
}

LRESULT CALLBACK HelpProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
        case WM_CREATE:
            OnCreate(window);
            return 0;
        case WM_SIZE:
            OnSize(second);
            return 0;
        case WM_COMMAND:
            OnCommand(window, LOWORD(first));
            return 0;
        case WM_DESTROY:
            // Clearing the handles lets the next OpenHelp build a new window. No quit message is
            // posted, so closing help does not end the program.
            TavixResetHelp();
            return 0;
        default:
            return DefWindowProcW(window, message, first, second);  // the close box destroys it
    }
}

// Without a popup there is nothing to tick, as when the menu could not be built or the window is
// gone. Every setting is written as checked or unchecked, so old ticks are cleared too. Lookup is
// by id because separators shift the positions: 2003 is entry 2 of the table but sits at position
// 3 in the menu.
void TavixUpdateSettingsMenu() {
    if (ConfigurationMenu == nullptr) return;
    for (int i = 0; i < kSettingCount; ++i) {
        CheckMenuItem(
            ConfigurationMenu, kFirstSettingId + i,
            MF_BYCOMMAND | (Settings.*TavixSettingValues[i].flag != 0 ? MF_CHECKED : MF_UNCHECKED));
    }
}
