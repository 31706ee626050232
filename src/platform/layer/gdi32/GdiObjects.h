// What the layer's other parts and its test side know of GDI objects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../user32/User32.h"
#include "Gdi32.h"

namespace NarrixLayer {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // row by row, top first
};

std::optional<Bitmap> BitmapContents(HGDIOBJ object);

// Bitmaps on the clipboard. Both are called with the clipboard's lock held and call no clipboard
// function. Takes the bitmap for the clipboard: ERROR_SUCCESS, after which the clipboard owns it
// (a program's DeleteObject of it is a fault), or the error SetClipboardData fails with
// (ERROR_INVALID_HANDLE for no bitmap, or one selected into a device context).
DWORD TakeBitmapForClipboard(HBITMAP bitmap);
// Deletes a bitmap the clipboard owned.
void DeleteClipboardBitmap(HBITMAP bitmap);
// What the screen shows in the rectangle, row by row.
std::vector<COLORREF> ScreenPixels(const RECT& area);

// The character cell of the font (the system font's for null or anything else).
SIZE FontCell(HFONT font);

// The character cell of the context's font, and the window the context draws on (null for the
// screen and memory contexts); false for no context.
bool ContextText(HDC dc, SIZE& cell, HWND& window);

// Text that DrawTextW drew into a window, line by line, in its client coordinates.
struct DrawnLine {
    std::u16string text;  // as shown: mnemonic prefixes taken out
    POINT at;             // the top left of the line
    bool operator==(const DrawnLine&) const = default;
};
struct DrawnText {
    std::u16string text;  // as passed
    RECT rect;            // as passed
    UINT format;
    SIZE cell;  // the font's character cell
    std::vector<DrawnLine> lines;
};
void RecordDrawnText(HWND window, DrawnText drawn);
// BeginPaint starts the window's record anew.
void ClearDrawnTexts(HWND window);
std::vector<DrawnText> DrawnTexts(HWND window);

}  // namespace NarrixLayer
