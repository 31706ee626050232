// The composed screen: what each top-level window's device contexts drew, where the desktop's
// records put the window, over the desktop's colour; a window that goes takes its pixels along.
#include "Screen.h"

#include <algorithm>

#include "../machinery/Desktop.h"
#include "../machinery/WindowTree.h"

namespace {

using namespace NarrixLayer;

// The constant exists for its initialiser, which registers the callback during static
// initialisation. The callback takes GDI's lock itself.
const bool kForgetsWindows = [] {
    OnWindowGone([](HWND window) {
        Gdi& gdi = TheGdi();
        std::lock_guard<std::mutex> lock(gdi.lock);
        gdi.surfaces.erase(window);
        gdi.drawn.erase(window);
        // A context outlives its window: the handle stays valid until it is released, but no
        // longer names a window.
        for (auto& [value, context] : gdi.contexts) {
            if (context.window == window) context.window = nullptr;
        }
    });
    return true;
}();

}  // namespace

namespace NarrixLayer {

// The two locks are taken one after the other, not nested: what is needed from the window's record
// is copied out first, because the pointers into it are good only under the desktop's lock. When
// the window is unknown, placement is left untouched.
bool Measure(HWND handle, Placement& placement) {
    HBRUSH background = nullptr;
    RECT root_rect{};
    SIZE client{};
    POINT origin{};
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        const Window* window = FindWindow(handle);
        if (window == nullptr) return false;
        const Window* root = window;
        // Climbs from a child to the window whose surface holds its pixels. A top-level window is
        // its own root, and so is a child whose parent can no longer be found.
        while ((root->style & WS_CHILD) != 0 && FindWindow(root->parent) != nullptr) {
            root = FindWindow(root->parent);
        }
        placement.root = root->handle;
        background = root->background;
        root_rect = root->rect;  // a root's rectangle is in screen coordinates
        client = ClientSize(*window);
        origin = ClientOrigin(*window);
    }
    placement.root_rect = root_rect;
    // With the root at (100, 50) and the client area starting at screen point (108, 80), the
    // origin becomes (8, 30); a client size of 200 by 100 then gives the rectangle (8, 30, 208,
    // 130).
    placement.client = {origin.x - root_rect.left, origin.y - root_rect.top};
    placement.client_rect = {placement.client.x, placement.client.y, placement.client.x + client.cx,
                             placement.client.y + client.cy};
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const COLORREF colour = BrushColour(background);
    // A window without a background brush, or with the null brush, falls back to the button face.
    placement.colour = colour != CLR_INVALID ? colour : kButtonFace;
    return true;
}

// A new entry starts at 0 by 0, so the first call with a real size fills it with the colour.
// Moving a window keeps its pixels, while any change of size discards everything drawn and fills
// the surface afresh.
Surface& SurfaceOf(HWND root, const RECT& rect, COLORREF colour) {
    Surface& surface = TheGdi().surfaces[root];
    const int width = std::max<LONG>(rect.right - rect.left, 0);
    const int height = std::max<LONG>(rect.bottom - rect.top, 0);
    if (surface.width != width || surface.height != height) {
        surface.width = width;
        surface.height = height;
        surface.pixels.assign(static_cast<std::size_t>(width) * height, colour);
    }
    return surface;
}

std::vector<Visible> VisibleWindows() {
    std::vector<HWND> order;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        // Walks the list from its end, so that the frontmost window comes last and is painted over
        // the others.
        for (auto window = desktop.top_level.rbegin(); window != desktop.top_level.rend();
             ++window) {
            if (VisibleLocked(*window)) order.push_back(*window);
        }
    }
    std::vector<Visible> visible;
    // Measure takes both locks itself, so it can run only after the block above has let the
    // desktop's lock go. A window destroyed in between is skipped.
    for (HWND window : order) {
        Placement placement{};
        if (!Measure(window, placement)) continue;
        visible.push_back({window, placement.root_rect, placement.colour});
    }
    return visible;
}

std::vector<COLORREF> ScreenArea(const RECT& area, const std::vector<Visible>& windows) {
    const int width = std::max<LONG>(area.right - area.left, 0);
    const int height = std::max<LONG>(area.bottom - area.top, 0);
    std::vector<COLORREF> pixels(static_cast<std::size_t>(width) * height, kDesktopColour);
    for (const Visible& window : windows) {
        Surface& surface = SurfaceOf(window.window, window.rect, window.colour);
        // Clips the window to the area. For an area (0, 0, 100, 100) and a window (80, -10, 180,
        // 50) the overlap is x 80 to 99 and y 0 to 49; its first pixel goes to index 80 and is
        // read from row 10, column 0 of the surface, index 1000. Without an overlap the loops do
        // not run.
        const LONG left = std::max(area.left, window.rect.left);
        const LONG right = std::min(area.right, window.rect.right);
        const LONG top = std::max(area.top, window.rect.top);
        const LONG bottom = std::min(area.bottom, window.rect.bottom);
        for (LONG y = top; y < bottom; ++y) {
            for (LONG x = left; x < right; ++x) {
                pixels[static_cast<std::size_t>(y - area.top) * width + (x - area.left)] =
                    surface.pixels[static_cast<std::size_t>(y - window.rect.top) * surface.width +
                                   (x - window.rect.left)];
            }
        }
    }
    return pixels;
}

std::vector<COLORREF> ScreenPixels(const RECT& area) {
    // The list is gathered before GDI's lock is taken, since VisibleWindows needs both locks and
    // the desktop's may not be taken second.
    const std::vector<Visible> windows = VisibleWindows();
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    return ScreenArea(area, windows);
}

}  // namespace NarrixLayer
