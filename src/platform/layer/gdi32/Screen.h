// The composed screen (Screen.cpp): each visible top-level window's pixels over the desktop's
// colour, in z-order.
#pragma once

#include <vector>

#include "GdiState.h"

namespace NarrixLayer {

// The window's place on the screen, under the desktop's lock.
struct Placement {
    HWND root;
    RECT root_rect;    // screen
    POINT client;      // the client area's origin, in the root window's coordinates
    RECT client_rect;  // the client area, in the root window's coordinates
    COLORREF colour;   // what the window shows before anything is drawn
};

// Measures the window's place; outside every lock.
bool Measure(HWND window, Placement& placement);
// The root window's pixels, made or resized to the window's size; under the GDI lock.
Surface& SurfaceOf(HWND root, const RECT& rect, COLORREF colour);

struct Visible {
    HWND window;
    RECT rect;
    COLORREF colour;
};

// The visible top-level windows, back to front; outside every lock.
std::vector<Visible> VisibleWindows();
// What the screen shows in the rectangle, row by row; under the GDI lock.
std::vector<COLORREF> ScreenArea(const RECT& area, const std::vector<Visible>& windows);

}  // namespace NarrixLayer
