// GDI32 of the layer: device contexts over a simulated screen, memory bitmaps, brushes, stock
// objects and text measurement. The screen shows the desktop's colour and, over it, every
// visible top-level window's pixels in z-order; a window's pixels are what was drawn into it
// through its device context (a new window is the button-face colour).
#pragma once

#include "../machinery/Types.h"

typedef DWORD COLORREF;
#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define CLR_INVALID 0xFFFFFFFFu

#define SRCCOPY 0x00CC0020u
#define CAPTUREBLT 0x40000000u

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// The window's client area (its whole screen, for null); release it with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// A memory context with a 1 x 1 bitmap selected, until another bitmap is.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A bitmap of the screen's format, black, or null for a size that is not positive.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBRUSH CreateSolidBrush(COLORREF color);
// The object of the same kind that was selected before, or null (a bitmap selected elsewhere,
// or into anything but a memory context).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// FALSE for an object still selected into a context. Stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int object);
// Copies pixels (SRCCOPY, with or without CAPTUREBLT); the screen as a source gives what it
// shows, windows overlapping each other included.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int source_x, int source_y,
            DWORD operation);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
// The size of the text as one line in the context's font. The layer's fixed metric: every UTF-16
// unit is 7 pixels wide and 15 high in DEFAULT_GUI_FONT, and 8 by 16 in SYSTEM_FONT (what a
// context has when no font was selected).
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size);
