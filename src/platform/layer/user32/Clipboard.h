// USER32 of the layer: the clipboard of the desktop. One thread at a time has it open, on behalf
// of a window or of no window; that thread alone may change or read it. Emptying it makes the
// opening window the owner, and only the owner may put data on it. Every change advances the
// sequence number; when the changing thread closes the clipboard, each format listener is
// posted WM_CLIPBOARDUPDATE. A window that is destroyed, or a thread that ends, is forgotten:
// the clipboard it had open is closed, and it listens no more.
#pragma once

#include "../machinery/Types.h"
#include "User32.h"

// Standard formats. Global memory holds the data of most formats (CF_UNICODETEXT: UTF-16 text
// with a terminating NUL; CF_TEXT and CF_OEMTEXT: ANSI and OEM text, both UTF-8 in the layer,
// whatever the locale; CF_LOCALE: the locale identifier of the text, a DWORD; CF_HDROP: a
// DROPFILES record and its paths); CF_BITMAP and CF_DSPBITMAP take a bitmap, which the clipboard
// deletes when it lets it go.
//
// Text formats stand in for one another. When the clipboard closes after a change and holds
// one of CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT, CF_LOCALE is added unless a program put it
// there (the input language, English (United States)), and each missing text format is offered
// after the formats held: it is available and listed, and GetClipboardData converts the whole
// entry of a text format the clipboard holds (CF_UNICODETEXT before CF_TEXT before CF_OEMTEXT),
// ending it with a NUL if it has none. The converted data is the clipboard's, as any other.
// Nothing else is synthesized.
#define CF_TEXT 1u
#define CF_BITMAP 2u
#define CF_METAFILEPICT 3u
#define CF_SYLK 4u
#define CF_DIF 5u
#define CF_TIFF 6u
#define CF_OEMTEXT 7u
#define CF_DIB 8u
#define CF_PALETTE 9u
#define CF_RIFF 11u
#define CF_WAVE 12u
#define CF_UNICODETEXT 13u
#define CF_ENHMETAFILE 14u
#define CF_HDROP 15u
#define CF_LOCALE 16u
#define CF_DIBV5 17u
#define CF_OWNERDISPLAY 0x0080u
#define CF_DSPTEXT 0x0081u
#define CF_DSPBITMAP 0x0082u
#define CF_DSPMETAFILEPICT 0x0083u
#define CF_DSPENHMETAFILE 0x008Eu

// Null window: opened for the calling thread alone. FALSE with ERROR_ACCESS_DENIED while
// another thread has it open, ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
BOOL OpenClipboard(HWND new_owner);
BOOL CloseClipboard();  // ERROR_CLIPBOARD_NOT_OPEN unless the caller has it open
// Frees every format held; the window that opened the clipboard (possibly none) becomes the
// owner. ERROR_CLIPBOARD_NOT_OPEN unless the caller has it open.
BOOL EmptyClipboard();
// Puts the data on the clipboard, replacing the same format; on success the clipboard owns it:
// the program may lock and read it until it closes the clipboard, and must not write to it or
// free it. The caller must have the clipboard open as its owner (ERROR_CLIPBOARD_NOT_OPEN, also
// after opening with a null window and emptying). Memory must be movable global memory;
// delayed rendering (null data) and formats holding other objects than memory and bitmaps are
// not supported (ERROR_NOT_SUPPORTED).
HANDLE SetClipboardData(UINT format, HANDLE data);
// The data of the format, which stays the clipboard's; null when the format is not there. The
// caller must have the clipboard open (ERROR_CLIPBOARD_NOT_OPEN).
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// 0: the first format there; otherwise the one after that format, in the order they were put
// there, the synthesized ones last. 0 with ERROR_SUCCESS after the last one (or for a format
// not there). The caller must have the clipboard open (ERROR_CLIPBOARD_NOT_OPEN).
UINT EnumClipboardFormats(UINT format);
DWORD GetClipboardSequenceNumber();
HWND GetClipboardOwner();

// ERROR_INVALID_WINDOW_HANDLE for a window that does not exist; adding a listener twice keeps
// one; removing a window that does not listen gives FALSE with ERROR_INVALID_PARAMETER.
BOOL AddClipboardFormatListener(HWND window);
BOOL RemoveClipboardFormatListener(HWND window);
