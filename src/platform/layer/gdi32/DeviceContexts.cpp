// Device contexts: a window's client area, the screen and memory contexts with their selected
// objects; drawing into them (BitBlt, FillRect, pixels), measuring text in their font, and the
// texts DrawTextW drew into a window, for the test side.
#include <algorithm>

#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"
#include "Screen.h"

namespace {

using namespace NarrixLayer;

bool WindowExists(HWND window) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    return FindWindow(window) != nullptr;
}

// A context's drawing target: the pixels and the clip, in the context's coordinates.
struct Target {
    // Points into the storage of a bitmap or a surface, so a Target is for use only within the
    // hold of the GDI lock that produced it.
    COLORREF* pixels = nullptr;
    int stride = 0;
    POINT origin{};  // where the context's (0, 0) lies in the pixels
    RECT clip{};     // in the pixels' coordinates
};

// Under the GDI lock; the window's placement measured beforehand.
bool TargetOf(Context& context, const Placement* placement, Target& target) {
    if (context.kind == Context::Kind::Memory) {
        Object* bitmap = FindObject(context.bitmap);
        if (bitmap == nullptr) return false;
        target = {bitmap->bitmap.pixels.data(),
                  bitmap->bitmap.width,
                  {0, 0},
                  {0, 0, bitmap->bitmap.width, bitmap->bitmap.height}};
        return true;
    }
    if (context.kind == Context::Kind::Window && placement != nullptr) {
        Surface& surface = SurfaceOf(placement->root, placement->root_rect, placement->colour);
        RECT clip = placement->client_rect;
        // Only the clip is cut to the surface; the origin is not moved. With an origin x of -10,
        // context x 10 lands on pixel 0 and anything smaller falls left of the clip.
        clip.left = std::max<LONG>(clip.left, 0);
        clip.top = std::max<LONG>(clip.top, 0);
        clip.right = std::min<LONG>(clip.right, surface.width);
        clip.bottom = std::min<LONG>(clip.bottom, surface.height);
        target = {surface.pixels.data(), surface.width, placement->client, clip};
        return true;
    }
    return false;  // the screen itself is drawn only by its windows
}

// Moves the rectangle into pixel coordinates and cuts it to the clip. With origin (5, 5) and a
// clip from 0 to 100, {0, 0, 10, 10} fills from 5 up to but not including 15 both ways. A
// rectangle that is empty, inverted or wholly outside leaves the loops nothing to do.
void Fill(const Target& target, RECT rect, COLORREF colour) {
    rect.left = std::max<LONG>(rect.left + target.origin.x, target.clip.left);
    rect.top = std::max<LONG>(rect.top + target.origin.y, target.clip.top);
    rect.right = std::min<LONG>(rect.right + target.origin.x, target.clip.right);
    rect.bottom = std::min<LONG>(rect.bottom + target.origin.y, target.clip.bottom);
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        for (LONG x = rect.left; x < rect.right; ++x) {
            target.pixels[static_cast<std::size_t>(y) * target.stride + x] = colour;
        }
    }
}

// Null for a screen, memory or unknown context alike. The lock is released on return so that the
// caller can measure the window without it, which means the context has to be looked up again
// afterwards.
HWND ContextWindow(HDC dc) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Context* context = FindContext(dc);
    return context != nullptr && context->kind == Context::Kind::Window ? context->window : nullptr;
}

}  // namespace

namespace NarrixLayer {

bool ContextText(HDC dc, SIZE& cell, HWND& window) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Context* context = FindContext(dc);
    if (context == nullptr) return false;
    const Object* font = FindObject(context->font);
    // A context whose font is not found gets cells of 8 by 16. GetTextExtentPoint32W has the same
    // fallback, and the two should change together.
    cell = font != nullptr ? font->character : SIZE{8, 16};
    window = context->kind == Context::Kind::Window ? context->window : nullptr;
    return true;
}

void RecordDrawnText(HWND window, DrawnText drawn) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    TheGdi().drawn[window].push_back(std::move(drawn));
}

void ClearDrawnTexts(HWND window) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    TheGdi().drawn.erase(window);
}

std::vector<DrawnText> DrawnTexts(HWND window) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const auto found = TheGdi().drawn.find(window);
    // Using find rather than [] keeps a query from adding an empty list, and the copy can be read
    // after the lock is released.
    return found == TheGdi().drawn.end() ? std::vector<DrawnText>{} : found->second;
}

}  // namespace NarrixLayer

HDC GetDC(HWND window) {
    if (Refused("GetDC")) return nullptr;
    if (window != nullptr && !WindowExists(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
    // Each call makes a new context. The counter is shared with CreateCompatibleDC and only goes
    // up, so a released handle does not come to name another context.
    const uintptr_t value = gdi.next_context;
    gdi.next_context += 2;
    Context context(window == nullptr ? Context::Kind::Screen : Context::Kind::Window, window);
    context.font = Stock(SYSTEM_FONT);
    context.brush = Stock(WHITE_BRUSH);
    gdi.contexts.emplace(value, context);
    return reinterpret_cast<HDC>(value);
}

int ReleaseDC(HWND, HDC dc) {
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
    Context* context = FindContext(dc);
    // Memory contexts are left to DeleteDC, which also frees their bitmap for selection elsewhere.
    // The window argument is ignored.
    if (context == nullptr || context->kind == Context::Kind::Memory) return 0;
    gdi.contexts.erase(reinterpret_cast<uintptr_t>(dc));
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    if (Refused("CreateCompatibleDC")) return nullptr;
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
    // The given context is only checked for existence; the new one copies nothing from it and
    // starts with the default bitmap and stock objects.
    if (dc != nullptr && FindContext(dc) == nullptr) return nullptr;
    Stock(0);
    const uintptr_t value = gdi.next_context;
    gdi.next_context += 2;
    Context context(Context::Kind::Memory);
    context.bitmap = gdi.default_bitmap;
    context.font = Stock(SYSTEM_FONT);
    context.brush = Stock(WHITE_BRUSH);
    gdi.contexts.emplace(value, context);
    return reinterpret_cast<HDC>(value);
}

BOOL DeleteDC(HDC dc) {
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
    Context* context = FindContext(dc);
    if (context == nullptr) return FALSE;
    // Without this the bitmap would stay marked as selected in a context that no longer exists,
    // and SelectObject would refuse it for every other one.
    if (Object* bitmap = FindObject(context->bitmap)) bitmap->selected_in = nullptr;
    gdi.contexts.erase(reinterpret_cast<uintptr_t>(dc));
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
    Context* context = FindContext(dc);
    Object* object = FindObject(handle);
    if (context == nullptr || object == nullptr) return nullptr;
    HGDIOBJ previous = nullptr;
    switch (object->kind) {
        case Object::Kind::Bitmap: {
            if (context->kind != Context::Kind::Memory) return nullptr;
            if (object->selected_in != nullptr && object->selected_in != dc) return nullptr;
            previous = context->bitmap;
            // The old bitmap is released before the new one is marked. When both are the same
            // bitmap, the reverse order would leave it unmarked while selected. Stock bitmaps are
            // not marked, so several contexts can share one.
            if (Object* old = FindObject(previous)) old->selected_in = nullptr;
            object->selected_in = object->stock ? nullptr : dc;
            context->bitmap = handle;
            break;
        }
        case Object::Kind::Brush:
            previous = context->brush;
            context->brush = handle;
            break;
        case Object::Kind::Font:
            previous = context->font;
            context->font = handle;
            break;
    }
    return previous;
}

BOOL BitBlt(HDC target_dc, int x, int y, int width, int height, HDC source_dc, int source_x,
            int source_y, DWORD operation) {
    if (Refused("BitBlt")) return FALSE;
    // Plain copies only: CAPTUREBLT is masked out and makes no difference, while other raster
    // operations and negative sizes, which mean mirroring on Windows, fail.
    if ((operation & ~CAPTUREBLT) != SRCCOPY || width < 0 || height < 0) return FALSE;
    const HWND source_window = ContextWindow(source_dc);
    const HWND target_window = ContextWindow(target_dc);
    Placement source_place{}, target_place{};
    if (source_window != nullptr && !Measure(source_window, source_place)) return FALSE;
    if (target_window != nullptr && !Measure(target_window, target_place)) return FALSE;
    std::vector<Visible> windows;
    bool from_screen = false;
    {
        // A short look to learn whether the source is the screen, as VisibleWindows is called
        // without the GDI lock. The contexts may be deleted in between, so both are looked up
        // again under the second lock.
        std::lock_guard<std::mutex> lock(TheGdi().lock);
        const Context* source = FindContext(source_dc);
        if (source == nullptr || FindContext(target_dc) == nullptr) return FALSE;
        from_screen = source->kind == Context::Kind::Screen;
    }
    if (from_screen) windows = VisibleWindows();

    std::lock_guard<std::mutex> lock(TheGdi().lock);
    Context* source = FindContext(source_dc);
    Context* target = FindContext(target_dc);
    if (source == nullptr || target == nullptr) return FALSE;
    // The source is copied out in full before the target is written, so overlapping areas of one
    // bitmap or surface come out right, and no pointer from the first TargetOf is used after the
    // second.
    std::vector<COLORREF> pixels;
    if (from_screen) {
        pixels = ScreenArea({source_x, source_y, source_x + width, source_y + height}, windows);
    } else {
        Target from;
        if (!TargetOf(*source, source_window != nullptr ? &source_place : nullptr, from)) {
            return FALSE;
        }
        // Source pixels outside the clip stay 0, which is black, and are still written to the
        // target.
        pixels.assign(static_cast<std::size_t>(width) * height, 0);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const LONG px = source_x + column + from.origin.x;
                const LONG py = source_y + row + from.origin.y;
                if (px >= from.clip.left && px < from.clip.right && py >= from.clip.top &&
                    py < from.clip.bottom) {
                    pixels[static_cast<std::size_t>(row) * width + column] =
                        from.pixels[static_cast<std::size_t>(py) * from.stride + px];
                }
            }
        }
    }
    Target to;
    if (!TargetOf(*target, target_window != nullptr ? &target_place : nullptr, to)) return FALSE;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const LONG px = x + column + to.origin.x;
            const LONG py = y + row + to.origin.y;
            // Clipping skips pixels without shifting the rest: with x -1 and origin 0, column 0
            // falls at -1 and is dropped, and column 1 goes to pixel 0.
            if (px >= to.clip.left && px < to.clip.right && py >= to.clip.top &&
                py < to.clip.bottom) {
                to.pixels[static_cast<std::size_t>(py) * to.stride + px] =
                    pixels[static_cast<std::size_t>(row) * width + column];
            }
        }
    }
    return TRUE;
}

namespace {

// Runs the action on the context's drawing target under the GDI lock; false without one.
template <typename Action>
bool OnTarget(HDC dc, Action action) {
    // The same order as in BitBlt: find the window, measure it, then lock and look the context up
    // again. The action runs with the GDI lock held and must not call anything that takes it, such
    // as ContextWindow, since the mutex is not recursive.
    const HWND window = ContextWindow(dc);
    Placement placement{};
    if (window != nullptr && !Measure(window, placement)) return false;
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    Context* context = FindContext(dc);
    Target target;
    if (context == nullptr ||
        !TargetOf(*context, window != nullptr ? &placement : nullptr, target)) {
        return false;
    }
    action(target);
    return true;
}

}  // namespace

COLORREF GetPixel(HDC dc, int x, int y) {
    COLORREF colour = CLR_INVALID;
    OnTarget(dc, [&](const Target& target) {
        const LONG px = x + target.origin.x, py = y + target.origin.y;
        if (px >= target.clip.left && px < target.clip.right && py >= target.clip.top &&
            py < target.clip.bottom) {
            colour = target.pixels[static_cast<std::size_t>(py) * target.stride + px];
        }
    });
    return colour;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr) return 0;
    // OnTarget succeeds even when the brush has no colour, so success is tracked here. A rectangle
    // that the clip cuts away entirely still counts as filled.
    bool filled = false;
    OnTarget(dc, [&](const Target& target) {
        const COLORREF colour = BrushColour(brush);  // under the GDI lock
        if (colour == CLR_INVALID) return;
        Fill(target, *rect, colour);
        filled = true;
    });
    return filled ? 1 : 0;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    const bool drawn = OnTarget(dc, [&](const Target& target) {
        // The right and bottom edges are exclusive, so (3, 4) becomes {3, 4, 4, 5}, a single
        // pixel.
        Fill(target, {x, y, x + 1, y + 1}, colour);
    });
    return drawn ? colour : CLR_INVALID;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size) {
    if (size == nullptr || length < 0 || (text == nullptr && length > 0)) return FALSE;
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Context* context = FindContext(dc);
    if (context == nullptr) return FALSE;
    const Object* font = FindObject(context->font);
    // Each UTF-16 unit counts as one cell and the text itself is not read: 5 units at 8 by 16 give
    // 40 by 16, and length 0 gives width 0 with the height kept.
    const SIZE character = font != nullptr ? font->character : SIZE{8, 16};
    *size = {character.cx * length, character.cy};
    return TRUE;
}
