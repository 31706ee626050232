// SHELL32 of the layer: the file paths of a file-drop clipboard entry.
#pragma once

#include "../machinery/Types.h"

typedef HANDLE HDROP;

// The record at the start of a file-drop entry; the paths follow at files bytes from its start,
// each terminated, the list ended by an empty one. Wide paths when wide is set, else ANSI
// (taken as UTF-8 by the layer).
struct DROPFILES {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// With index 0xFFFFFFFF: the number of paths. Otherwise the length of the index's path without
// its terminator; with a buffer, the path is copied (cut to fit) and the result is the number
// of units copied. 0 for an index past the end or an entry that is not a file drop.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);

// ---------------------------------------------------------------------------------------------
// The notification area of the task bar: icons of programs, each with a tooltip and a callback
// message through which the shell reports the user's mouse and keyboard use of it, and
// balloons. An icon is known by its window and id; it stays when its window goes, until deleted
// (as a real shell keeps it until the pointer passes over it). While the task bar is not running
// every call fails; when it starts again it posts the message that RegisterWindowMessageW gives
// for "TaskbarCreated" to every top-level window, and the programs add their icons anew.

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};
typedef NOTIFYICONDATAW* PNOTIFYICONDATAW;

#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u
#define NIM_SETFOCUS 0x00000003u
#define NIM_SETVERSION 0x00000004u

#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_STATE 0x00000008u
#define NIF_INFO 0x00000010u
#define NIF_GUID 0x00000020u
#define NIF_REALTIME 0x00000040u
#define NIF_SHOWTIP 0x00000080u

#define NIS_HIDDEN 0x00000001u
#define NIS_SHAREDICON 0x00000002u

#define NIIF_NONE 0x00000000u
#define NIIF_INFO 0x00000001u
#define NIIF_WARNING 0x00000002u
#define NIIF_ERROR 0x00000003u
#define NIIF_USER 0x00000004u
#define NIIF_NOSOUND 0x00000010u

#define NOTIFYICON_VERSION 3u
#define NOTIFYICON_VERSION_4 4u

// What the callback message reports besides mouse messages: with version 4 in the low word of
// its second parameter (the icon's id in the high word, the pointer's or the icon's screen
// position in the first); with version 3 as the second parameter (the id as the first). A
// version 0 icon gets mouse messages only, as the second parameter.
#define NIN_SELECT (WM_USER + 0)
#define NINF_KEY 0x1u
#define NIN_KEYSELECT (NIN_SELECT | NINF_KEY)
#define NIN_BALLOONSHOW (WM_USER + 2)
#define NIN_BALLOONHIDE (WM_USER + 3)
#define NIN_BALLOONTIMEOUT (WM_USER + 4)
#define NIN_BALLOONUSERCLICK (WM_USER + 5)

// NIM_ADD: a new icon of the window and id (FALSE when it exists or the window does not); then
// the flags' members as for NIM_MODIFY. NIM_MODIFY: NIF_MESSAGE the callback, NIF_ICON the icon,
// NIF_TIP the tooltip (127 units at most), NIF_STATE the states of dwStateMask, NIF_SHOWTIP the
// standard tooltip of a version 4 icon, NIF_INFO a balloon of szInfoTitle and szInfo (an empty
// szInfo takes it away). NIM_DELETE removes it. NIM_SETVERSION: 0, 3 or 4. NIM_SETFOCUS gives it
// the keyboard focus of the notification area. cbSize must be sizeof(NOTIFYICONDATAW).
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);
