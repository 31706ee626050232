// USER32 of the layer: formatting into a wide buffer.
#pragma once

#include "Types.h"

// Formats into buffer, which holds up to 1024 wide characters, and returns the number written
// without the terminator. Conversions: %d %i %u %x %X %c %s %%, with the flags "-", "0" and "#",
// a width and a precision; "l" marks a 32-bit LONG or DWORD argument (the width of long on
// Windows), "h" before c or s a narrow character or string, "l" a wide one. %s takes a wide
// string, as in the wide function on Windows.
int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...);

// ---------------------------------------------------------------------------------------------
// Windows and messages

#define WM_CLIPBOARDUPDATE 0x031Du

BOOL IsWindow(HWND window);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process);
BOOL PostMessageW(HWND window, UINT message, WPARAM first, LPARAM second);
