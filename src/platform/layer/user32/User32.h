// USER32 of the layer: window classes and windows, messages and their queues, timers, keyboard
// input with low-level hooks and hotkeys, and formatting. Every window belongs to the thread
// that created it; each thread has its own message queue; one desktop holds the foreground
// window, the keyboard state and the installed hooks.
#pragma once

#include "../machinery/Types.h"

// ---------------------------------------------------------------------------------------------
// Formatting

// Formats into buffer, which holds up to 1024 wide characters, and returns the number written
// without the terminator. Conversions: %d %i %u %x %X %c %s %p %%, with the flags "-", "0" and
// "#", a width and a precision; "l" marks a 32-bit LONG or DWORD argument (the width of long on
// Windows), "h" before c or s a narrow character or string, "l" a wide one. %s takes a wide
// string, as in the wide function on Windows; %p a pointer as 16 upper-case hex digits.
int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...);

// ---------------------------------------------------------------------------------------------
// Messages

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_ACTIVATEAPP 0x001Cu
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_CONTEXTMENU 0x007Bu
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCLBUTTONDOWN 0x00A1u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_CUT 0x0300u
#define WM_COPY 0x0301u
#define WM_PASTE 0x0302u
#define WM_CLEAR 0x0303u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_HOTKEY 0x0312u
#define WM_CLIPBOARDUPDATE 0x031Du
#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define SC_CLOSE 0xF060u

#define MK_LBUTTON 0x0001u
#define HTCLIENT 1
#define HTCAPTION 2
#define HTMENU 5
#define HTCLOSE 20

// Fetches the next message of the calling thread, waiting for one: sent messages are handled
// first (inside the call), then posted messages, WM_QUIT, input, WM_PAINT and due timers.
// FALSE for WM_QUIT, -1 for a window filter that names no window of the thread.
BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last);
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
// A window of any thread, or null for the calling thread itself. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a window that does not exist, and with ERROR_NOT_ENOUGH_QUOTA
// when the target queue holds 10,000 posted messages.
BOOL PostMessageW(HWND window, UINT message, WPARAM first, LPARAM second);
BOOL PostThreadMessageW(DWORD thread, UINT message, WPARAM first, LPARAM second);
void PostQuitMessage(int exit_code);
// Calls the window procedure: directly on the window's own thread, otherwise on that thread
// while it fetches messages, waiting for the result (and handling messages sent to the caller
// meanwhile). WM_GETTEXT and WM_SETTEXT texts are copied between the two threads.
LRESULT SendMessageW(HWND window, UINT message, WPARAM first, LPARAM second);
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008u
// As SendMessageW, giving up after timeout milliseconds, or at once for a window whose thread
// is hung (has not fetched a message for five seconds). 0 with ERROR_TIMEOUT when it gave up.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM first, LPARAM second, UINT flags,
                            UINT timeout, DWORD_PTR* result);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
// Whether the window's thread has not fetched a message for five seconds while not waiting.
BOOL IsHungAppWindow(HWND window);
// A message number in 0xC000 to 0xFFFF for the name, the same for every caller that registers
// that name (compared without regard to case); 0 with ERROR_INVALID_PARAMETER for an empty name.
UINT RegisterWindowMessageW(LPCWSTR name);

// ---------------------------------------------------------------------------------------------
// Timers: WM_TIMER (or a call of the timer procedure) when due, on the layer's clock, the same
// clock as GetTickCount. Setting a timer of the same window and id replaces it.

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);
#define USER_TIMER_MINIMUM 0x0000000Au

// ---------------------------------------------------------------------------------------------
// Window classes and windows

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTW* LPCREATESTRUCTW;

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TABSTOP 0x00010000u
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_NOACTIVATE 0x08000000u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)

#define GA_PARENT 1u
#define GA_ROOT 2u
#define GA_ROOTOWNER 3u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define COLOR_WINDOW 5
#define COLOR_BTNFACE 15

// Registers the class for the instance; 0 with ERROR_CLASS_ALREADY_EXISTS when the instance
// already has a class of that name (compared without regard to case).
ATOM RegisterClassW(const WNDCLASSW* window_class);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
// Creates a window of the calling thread: WM_NCCREATE and WM_CREATE are sent during the call
// (-1 from WM_CREATE destroys the window and gives null), then WM_SIZE and WM_MOVE with the
// client size and position; WS_VISIBLE shows the window, and a shown top-level window that is
// not WS_EX_NOACTIVATE becomes the foreground window.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);
// Only the window's own thread may destroy it: WM_DESTROY goes to the window, then to its
// children; its timers, hotkeys and menu go with it.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);  // the window and every ancestor are visible
// WM_CLOSE destroys the window; WM_GETTEXT, WM_SETTEXT and WM_GETTEXTLENGTH act on its text;
// a click on the close box (WM_NCLBUTTONDOWN with HTCLOSE) sends WM_SYSCOMMAND SC_CLOSE, which
// sends WM_CLOSE; WM_PAINT validates the window; WM_ERASEBKGND fills the client area with the
// class's background brush; everything else gives 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM first, LPARAM second);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM first, LPARAM second);

HWND GetParent(HWND window);
HWND GetAncestor(HWND window, UINT kind);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
int GetClassNameW(HWND window, LPWSTR name, int size);
// A window of the caller's own process is sent WM_GETTEXT; another program's window gives its
// stored text without asking it, so a frozen program cannot hold the caller.
int GetWindowTextW(HWND window, LPWSTR text, int size);
int GetWindowTextLengthW(HWND window);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
// Enumerates every descendant, parents before their children, in creation order, over a
// snapshot taken at the call; stops when the callback returns FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM parameter);
BOOL EnumWindows(WNDENUMPROC callback, LPARAM parameter);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process);

BOOL GetWindowRect(HWND window, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND window, LPRECT rect);  // 0, 0, client width, client height
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
BOOL ShowWindow(HWND window, int command);  // whether it was visible before
BOOL UpdateWindow(HWND window);
BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);

HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetActiveWindow();
// The keyboard focus of the calling thread: its window, or null.
HWND SetFocus(HWND window);
HWND GetFocus();

struct GUITHREADINFO {
    DWORD cbSize;
    DWORD flags;
    HWND hwndActive;
    HWND hwndFocus;
    HWND hwndCapture;
    HWND hwndMenuOwner;
    HWND hwndMoveSize;
    HWND hwndCaret;
    RECT rcCaret;
};
typedef GUITHREADINFO* LPGUITHREADINFO;
// The thread's active and focus windows; thread 0 is the foreground thread. cbSize must be the
// size of the record (72 bytes), else FALSE with ERROR_INVALID_PARAMETER.
BOOL GetGUIThreadInfo(DWORD thread, LPGUITHREADINFO info);

// ---------------------------------------------------------------------------------------------
// Menus: a menu bar (CreateMenu) given to a top-level window at its creation, popup menus
// (CreatePopupMenu) appended to it, items with ids and check marks. Menus belong to the process,
// not to a thread. A menu bar goes with its window, its popups with it. Choosing an enabled item
// posts WM_COMMAND with the item's id in the low word of the first parameter (high word 0) and
// 0 as the second.

#define MF_STRING 0x00000000u
#define MF_BYCOMMAND 0x00000000u
#define MF_UNCHECKED 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u

HMENU CreateMenu();
HMENU CreatePopupMenu();
// item is the id, or the popup's handle with MF_POPUP; text may be null only for a separator.
// A popup is in at most one menu: appending it twice fails with ERROR_INVALID_PARAMETER.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text);
// MF_BYCOMMAND searches the popups too. The previous state (MF_CHECKED or MF_UNCHECKED), or
// (DWORD)-1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// Destroys the menu and its popups; FALSE with ERROR_INVALID_MENU_HANDLE for no menu.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
HMENU GetMenu(HWND window);
int GetMenuItemCount(HMENU menu);              // -1 for no menu
UINT GetMenuItemID(HMENU menu, int position);  // 0 for a separator, (UINT)-1 for a popup
HMENU GetSubMenu(HMENU menu, int position);
// The item's flags (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP), or (UINT)-1.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text as GetWindowTextW gives a window's; its length without the terminator.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int size, UINT flags);

// A shortcut menu at a screen point, owned by a window of the calling thread: the call returns
// when the user has chosen an item or dismissed the menu, handling the thread's messages
// meanwhile (the keys the thread receives go to the menu: Esc dismisses it; WM_QUIT dismisses it
// and is posted again). With TPM_RETURNCMD the chosen item's id, 0 when dismissed; otherwise
// nonzero on success, and a chosen item posts WM_COMMAND to the window unless TPM_NONOTIFY.
// The menu closes on a click elsewhere only when the window's top-level window was the
// foreground window when the menu opened (so a notification icon's owner calls
// SetForegroundWindow first). FALSE with ERROR_INVALID_MENU_HANDLE for no menu, with
// ERROR_INVALID_WINDOW_HANDLE for a window that is not the thread's, and with
// ERROR_POPUP_ALREADY_ACTIVE while the thread shows a shortcut menu already.
#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                    const RECT* rect);

// ---------------------------------------------------------------------------------------------
// Painting. A window whose client area needs painting gets WM_PAINT when its thread has nothing
// else to fetch, until it is validated. DrawTextW draws in the context's font with the layer's
// fixed character cell (see GetTextExtentPoint32W) and records what it drew, line by line, for
// the test side.

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// Validates the window, erases the background (WM_ERASEBKGND) when its update asked for it, and
// gives a context for its client area, which EndPaint releases.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u

// Lines end at CR LF, CR or LF unless DT_SINGLELINE; DT_WORDBREAK breaks a line that is wider
// than the rectangle between words; DT_VCENTER and DT_BOTTOM act only with DT_SINGLELINE; "&"
// marks a mnemonic (removed, "&&" draws one) unless DT_NOPREFIX. DT_CALCRECT measures without
// drawing. The height of the text, or with DT_VCENTER or DT_BOTTOM the offset from the top of
// the rectangle to the bottom of the text; 0 on failure. A length of -1: NUL-terminated.
int DrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format);

// ---------------------------------------------------------------------------------------------
// Cursors: the system's own (a null instance); programs have no cursor resources here.

#define MAKEINTRESOURCEA(id) \
    (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define MAKEINTRESOURCEW(id) \
    (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)

// Null with ERROR_RESOURCE_NAME_NOT_FOUND for a cursor the system does not have.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);

// Icons: the system's own (a null instance); the program has no icon resources here, so asking
// for one of its instance fails with ERROR_RESOURCE_TYPE_NOT_FOUND. LoadIconW gives a shared
// icon; LoadImageW one of the size asked for (0: the system's size for icons), shared with
// LR_SHARED, otherwise the caller's to destroy with DestroyIcon.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_INFORMATION MAKEINTRESOURCE(32516)
#define IMAGE_ICON 1u
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_SHARED 0x00008000u
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
// FALSE with ERROR_INVALID_CURSOR_HANDLE for a handle that is no icon.
BOOL DestroyIcon(HICON icon);

// ---------------------------------------------------------------------------------------------
// Case mapping in place: each character to its simple Unicode mapping where that maps back to it
// (so the dotless i, the long s and the title-case digraphs keep their forms); a surrogate pair
// maps as one character, a lone surrogate stays. The length, in units (0 with
// ERROR_INVALID_PARAMETER for a length of 0, and 0 for a null text).

DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);

// ---------------------------------------------------------------------------------------------
// Keyboard

#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_CONTROL 0x11u
#define VK_MENU 0x12u
#define VK_PAUSE 0x13u
#define VK_CAPITAL 0x14u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_PRIOR 0x21u
#define VK_NEXT 0x22u
#define VK_END 0x23u
#define VK_HOME 0x24u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u
#define VK_INSERT 0x2Du
#define VK_DELETE 0x2Eu
#define VK_LWIN 0x5Bu
#define VK_RWIN 0x5Cu
#define VK_APPS 0x5Du
#define VK_F1 0x70u
#define VK_F2 0x71u
#define VK_F3 0x72u
#define VK_F4 0x73u
#define VK_F5 0x74u
#define VK_F6 0x75u
#define VK_F7 0x76u
#define VK_F8 0x77u
#define VK_F9 0x78u
#define VK_F10 0x79u
#define VK_F11 0x7Au
#define VK_F12 0x7Bu
#define VK_LSHIFT 0xA0u
#define VK_RSHIFT 0xA1u
#define VK_LCONTROL 0xA2u
#define VK_RCONTROL 0xA3u
#define VK_LMENU 0xA4u
#define VK_RMENU 0xA5u
#define VK_OEM_1 0xBAu
#define VK_OEM_PLUS 0xBBu
#define VK_OEM_COMMA 0xBCu
#define VK_OEM_MINUS 0xBDu
#define VK_OEM_PERIOD 0xBEu
#define VK_OEM_2 0xBFu
#define VK_OEM_3 0xC0u
#define VK_OEM_4 0xDBu
#define VK_OEM_5 0xDCu
#define VK_OEM_6 0xDDu
#define VK_OEM_7 0xDEu
#define VK_PACKET 0xE7u

// The key's state now, as the desktop's input has left it: the top bit set while it is down.
// VK_SHIFT, VK_CONTROL and VK_MENU are down while either of their keys is.
SHORT GetAsyncKeyState(int key);
// The key's state as of the input message the calling thread fetched last: the top bit set
// while down, the low bit while toggled (Caps Lock on).
SHORT GetKeyState(int key);

struct KEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
struct MOUSEINPUT {
    LONG dx;
    LONG dy;
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
struct INPUT {
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
    };
};
typedef INPUT* LPINPUT;
#define INPUT_MOUSE 0u
#define INPUT_KEYBOARD 1u
#define KEYEVENTF_EXTENDEDKEY 0x0001u
#define KEYEVENTF_KEYUP 0x0002u
#define KEYEVENTF_UNICODE 0x0004u
#define KEYEVENTF_SCANCODE 0x0008u

// Inserts the keyboard events into the desktop's input, marked injected, as one uninterrupted
// sequence; they pass the low-level hooks, the hotkeys and reach the foreground program after
// the call has returned. The number inserted; 0 with ERROR_INVALID_PARAMETER for a record size
// other than sizeof(INPUT).
UINT SendInput(UINT count, LPINPUT inputs, int size);

// Low-level keyboard hooks: called on the installing thread while it fetches messages, newest
// first; a nonzero result swallows the event. A hook that does not answer within the system's
// time limit (LowLevelHooksTimeout, 1000 ms) is passed over and removed, as on Windows.
typedef LRESULT(CALLBACK* HOOKPROC)(int, WPARAM, LPARAM);
struct KBDLLHOOKSTRUCT {
    DWORD vkCode;
    DWORD scanCode;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
typedef KBDLLHOOKSTRUCT* PKBDLLHOOKSTRUCT;
#define WH_KEYBOARD_LL 13
#define HC_ACTION 0
#define LLKHF_EXTENDED 0x00000001u
#define LLKHF_INJECTED 0x00000010u
#define LLKHF_ALTDOWN 0x00000020u
#define LLKHF_UP 0x00000080u
HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, HINSTANCE module, DWORD thread);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM first, LPARAM second);

// Hotkeys: a key down with exactly the modifiers posts WM_HOTKEY (the id, and the modifiers and
// key in the low and high word of the second parameter) to the window, and no program sees the
// key. With MOD_NOREPEAT the auto-repeated downs post nothing.
#define MOD_ALT 0x0001u
#define MOD_CONTROL 0x0002u
#define MOD_SHIFT 0x0004u
#define MOD_WIN 0x0008u
#define MOD_NOREPEAT 0x4000u
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT key);
BOOL UnregisterHotKey(HWND window, int id);

// ---------------------------------------------------------------------------------------------
// The mouse pointer and the screen

BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);  // kept within the screen
#define SPI_GETWORKAREA 0x0030u
// SPI_GETWORKAREA only: the primary screen without its task bars.
BOOL SystemParametersInfoW(UINT action, UINT first, LPVOID second, UINT update);
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50
int GetSystemMetrics(int index);

// ---------------------------------------------------------------------------------------------
// Styles of the system's controls

#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_UPPERCASE 0x0008u
#define ES_LOWERCASE 0x0010u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_NOHIDESEL 0x0100u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_NOPREFIX 0x0080u
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u

// "Button": a click (the left button down and up over it, or Space while it has the focus)
// sends WM_COMMAND with MAKEWPARAM(id, BN_CLICKED) and the button's handle to its parent; the
// button takes the focus when pressed. BM_CLICK clicks it.
#define BM_CLICK 0x00F5u
#define BN_CLICKED 0

// "Edit": the text the user types, with a caret and a selection. Printable characters replace
// the selection; Backspace and Delete remove it or one character (a CR LF as one); Enter types
// CR LF in a multi-line control and nothing in a single-line one; Ctrl+A does nothing (select
// all with Ctrl+Home, Ctrl+Shift+End); the arrows, Home and End move the caret (with Control: by
// text rather than by line), Shift extends the selection; Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste (WM_COPY, WM_CUT,
// WM_PASTE; WM_CLEAR deletes the selection). ES_READONLY refuses every change by the user. The
// user's typing stops at the text limit (EM_LIMITTEXT; 32,767 until set), which WM_SETTEXT ignores
// (EM_REPLACESEL inserts what fits); WM_SETTEXT puts the caret at the start. A click sets the focus
// and the caret (the layer shows the text from its first line, without scrolling). Changes by the
// user send EN_CHANGE to the parent, a refused insertion EN_MAXTEXT.
#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_REPLACESEL 0x00C2u
#define EM_LIMITTEXT 0x00C5u
#define EM_GETPASSWORDCHAR 0x00D2u
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5u
#define EN_CHANGE 0x0300u
#define EN_MAXTEXT 0x0501u

// ---------------------------------------------------------------------------------------------
// Sounds

#define MB_OK 0x00000000u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
// The layer plays no sound; a test can count the beeps.
BOOL MessageBeep(UINT type);
