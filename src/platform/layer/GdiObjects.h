// What the layer's other parts and its test side know of GDI objects.
#pragma once

#include <optional>
#include <vector>

#include "Gdi32.h"
#include "User32.h"

namespace NarrixLayer {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // row by row, top first
};

std::optional<Bitmap> BitmapContents(HGDIOBJ object);
// What the screen shows in the rectangle, row by row.
std::vector<COLORREF> ScreenPixels(const RECT& area);

}  // namespace NarrixLayer
