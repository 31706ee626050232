// GDI: objects (bitmaps, brushes, fonts), device contexts and the simulated screen. One lock
// guards the objects, the contexts and every window's pixels; the desktop's lock, when both are
// needed, is taken first.
#include <algorithm>
#include <map>
#include <mutex>

#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"
#include "../user32/ClipboardSystem.h"
#include "GdiObjects.h"

namespace {

using namespace NarrixLayer;

constexpr COLORREF kDesktopColour = RGB(0x3A, 0x6E, 0xA5);
constexpr COLORREF kButtonFace = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kWindowColour = RGB(0xFF, 0xFF, 0xFF);

struct Object {
    enum class Kind { Bitmap, Brush, Font };
    explicit Object(Kind of) : kind(of) {}
    Kind kind;
    bool stock = false;
    Bitmap bitmap;              // bitmaps
    COLORREF colour = 0;        // brushes
    SIZE character{7, 15};      // fonts: the size of one UTF-16 unit
    HDC selected_in = nullptr;  // bitmaps: the memory context holding it
    bool clipboard_owned = false;
};

struct Context {
    enum class Kind { Screen, Window, Memory };
    explicit Context(Kind of, HWND drawn = nullptr) : kind(of), window(drawn) {}
    Kind kind;
    HWND window = nullptr;  // Window: the window whose client area it draws on
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ brush = nullptr;
};

struct Surface {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
};

struct Gdi {
    std::mutex lock;
    std::map<uintptr_t, Object> objects;
    std::map<uintptr_t, Context> contexts;
    std::map<HWND, Surface> surfaces;  // top-level windows, the size of the window
    uintptr_t next_object = 0x50001;
    uintptr_t next_context = 0x60001;
    HGDIOBJ stock[DEFAULT_GUI_FONT + 1] = {};
    HGDIOBJ default_bitmap = nullptr;
    std::map<HWND, std::vector<DrawnText>> drawn;  // since each window's last BeginPaint
};

Gdi& TheGdi() {
    static Gdi* gdi = new Gdi;
    return *gdi;
}

// Under the GDI lock.
Object* FindObject(HGDIOBJ handle) {
    auto& objects = TheGdi().objects;
    const auto found = objects.find(reinterpret_cast<uintptr_t>(handle));
    return found == objects.end() ? nullptr : &found->second;
}

Context* FindContext(HDC handle) {
    auto& contexts = TheGdi().contexts;
    const auto found = contexts.find(reinterpret_cast<uintptr_t>(handle));
    return found == contexts.end() ? nullptr : &found->second;
}

Object Brush(COLORREF colour, bool stock) {
    Object brush(Object::Kind::Brush);
    brush.colour = colour;
    brush.stock = stock;
    return brush;
}

Object Font(SIZE character) {
    Object font(Object::Kind::Font);
    font.character = character;
    font.stock = true;
    return font;
}

Object NewBitmap(int width, int height, bool stock) {
    Object bitmap(Object::Kind::Bitmap);
    bitmap.bitmap = {width, height,
                     std::vector<COLORREF>(static_cast<std::size_t>(width) * height, 0)};
    bitmap.stock = stock;
    return bitmap;
}

HGDIOBJ AddObject(Object object) {
    Gdi& gdi = TheGdi();
    const uintptr_t value = gdi.next_object;
    gdi.next_object += 2;
    gdi.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

HGDIOBJ Stock(int index) {
    Gdi& gdi = TheGdi();
    if (gdi.stock[DEFAULT_GUI_FONT] == nullptr) {
        const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64),    RGB(0, 0, 0),       CLR_INVALID};
        for (int i = WHITE_BRUSH; i <= NULL_BRUSH; ++i) {
            gdi.stock[i] = AddObject(Brush(brushes[i], true));
        }
        gdi.stock[SYSTEM_FONT] = AddObject(Font({8, 16}));
        gdi.stock[DEFAULT_GUI_FONT] = AddObject(Font({7, 15}));
        gdi.default_bitmap = AddObject(NewBitmap(1, 1, true));
    }
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    return gdi.stock[index];
}

// The colour of a brush, also of a system colour brush (COLOR_* + 1).
COLORREF BrushColour(HGDIOBJ brush) {
    const auto value = reinterpret_cast<uintptr_t>(brush);
    if (value == COLOR_WINDOW + 1) return kWindowColour;
    if (value == COLOR_BTNFACE + 1) return kButtonFace;
    const Object* object = FindObject(brush);
    return object != nullptr && object->kind == Object::Kind::Brush ? object->colour : CLR_INVALID;
}

// The window's place on the screen, under the desktop's lock.
struct Placement {
    HWND root;
    RECT root_rect;    // screen
    POINT client;      // the client area's origin, in the root window's coordinates
    RECT client_rect;  // the client area, in the root window's coordinates
    COLORREF colour;   // what the window shows before anything is drawn
};

// Measures the window's place; outside every lock.
bool Measure(HWND handle, Placement& placement) {
    HBRUSH background = nullptr;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        const Window* window = FindWindow(handle);
        if (window == nullptr) return false;
        const Window* root = window;
        while ((root->style & WS_CHILD) != 0 && FindWindow(root->parent) != nullptr) {
            root = FindWindow(root->parent);
        }
        placement.root = root->handle;
        background = root->background;
    }
    RECT root_rect{}, client{};
    POINT origin{0, 0};
    if (!GetWindowRect(placement.root, &root_rect) || !GetClientRect(handle, &client) ||
        !ClientToScreen(handle, &origin)) {
        return false;
    }
    placement.root_rect = root_rect;
    placement.client = {origin.x - root_rect.left, origin.y - root_rect.top};
    placement.client_rect = {placement.client.x, placement.client.y,
                             placement.client.x + client.right, placement.client.y + client.bottom};
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const COLORREF colour = BrushColour(background);
    placement.colour = colour != CLR_INVALID ? colour : kButtonFace;
    return true;
}

// The root window's pixels, made or resized to the window's size; under the GDI lock.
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

struct Visible {
    HWND window;
    RECT rect;
    COLORREF colour;
};

// The visible top-level windows, back to front.
std::vector<Visible> VisibleWindows() {
    std::vector<HWND> order;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        order.assign(desktop.top_level.rbegin(), desktop.top_level.rend());
    }
    std::vector<Visible> visible;
    for (HWND window : order) {
        if (!IsWindowVisible(window)) continue;
        Placement placement{};
        if (!Measure(window, placement)) continue;
        visible.push_back({window, placement.root_rect, placement.colour});
    }
    return visible;
}

// What the screen shows in the rectangle, row by row.
std::vector<COLORREF> ScreenArea(const RECT& area, const std::vector<Visible>& windows) {
    const int width = std::max<LONG>(area.right - area.left, 0);
    const int height = std::max<LONG>(area.bottom - area.top, 0);
    std::vector<COLORREF> pixels(static_cast<std::size_t>(width) * height, kDesktopColour);
    for (const Visible& window : windows) {
        Surface& surface = SurfaceOf(window.window, window.rect, window.colour);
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

// A context's drawing target: the pixels and the clip, in the context's coordinates.
struct Target {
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
        clip.left = std::max<LONG>(clip.left, 0);
        clip.top = std::max<LONG>(clip.top, 0);
        clip.right = std::min<LONG>(clip.right, surface.width);
        clip.bottom = std::min<LONG>(clip.bottom, surface.height);
        target = {surface.pixels.data(), surface.width, placement->client, clip};
        return true;
    }
    return false;  // the screen itself is drawn only by its windows
}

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

HWND ContextWindow(HDC dc) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Context* context = FindContext(dc);
    return context != nullptr && context->kind == Context::Kind::Window ? context->window : nullptr;
}

const bool kForgetsWindows = [] {
    OnWindowGone([](HWND window) {
        Gdi& gdi = TheGdi();
        std::lock_guard<std::mutex> lock(gdi.lock);
        gdi.surfaces.erase(window);
        gdi.drawn.erase(window);
        for (auto& [value, context] : gdi.contexts) {
            if (context.window == window) context.window = nullptr;
        }
    });
    return true;
}();

}  // namespace

namespace NarrixLayer {

DWORD TakeBitmapForClipboard(HBITMAP bitmap) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    Object* found = FindObject(bitmap);
    if (found == nullptr || found->kind != Object::Kind::Bitmap || found->stock ||
        found->selected_in != nullptr || found->clipboard_owned) {
        return ERROR_INVALID_HANDLE;
    }
    found->clipboard_owned = true;
    return ERROR_SUCCESS;
}

void DeleteClipboardBitmap(HBITMAP bitmap) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Object* found = FindObject(bitmap);
    if (found != nullptr && found->clipboard_owned) {
        TheGdi().objects.erase(reinterpret_cast<uintptr_t>(bitmap));
    }
}

std::optional<Bitmap> BitmapContents(HGDIOBJ object) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Object* found = FindObject(object);
    if (found == nullptr || found->kind != Object::Kind::Bitmap) return std::nullopt;
    return found->bitmap;
}

SIZE FontCell(HFONT handle) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Object* font = FindObject(handle);
    return font != nullptr && font->kind == Object::Kind::Font ? font->character : SIZE{8, 16};
}

bool ContextText(HDC dc, SIZE& cell, HWND& window) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Context* context = FindContext(dc);
    if (context == nullptr) return false;
    const Object* font = FindObject(context->font);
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
    return found == TheGdi().drawn.end() ? std::vector<DrawnText>{} : found->second;
}

std::vector<COLORREF> ScreenPixels(const RECT& area) {
    const std::vector<Visible> windows = VisibleWindows();
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    return ScreenArea(area, windows);
}

}  // namespace NarrixLayer

HDC GetDC(HWND window) {
    if (Refused("GetDC")) return nullptr;
    if (window != nullptr && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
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
    if (context == nullptr || context->kind == Context::Kind::Memory) return 0;
    gdi.contexts.erase(reinterpret_cast<uintptr_t>(dc));
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    if (Refused("CreateCompatibleDC")) return nullptr;
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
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
    if (Object* bitmap = FindObject(context->bitmap)) bitmap->selected_in = nullptr;
    gdi.contexts.erase(reinterpret_cast<uintptr_t>(dc));
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (Refused("CreateCompatibleBitmap")) return nullptr;
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (1 << 28)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
    if (FindContext(dc) == nullptr) return nullptr;
    return AddObject(NewBitmap(width, height, false));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    Gdi& gdi = TheGdi();
    std::lock_guard<std::mutex> lock(gdi.lock);
    return AddObject(Brush(colour, false));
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

BOOL DeleteObject(HGDIOBJ handle) {
    Gdi& gdi = TheGdi();
    std::unique_lock<std::mutex> lock(gdi.lock);
    Object* object = FindObject(handle);
    if (object == nullptr) return FALSE;
    if (object->stock) return TRUE;
    if (object->selected_in != nullptr) return FALSE;
    if (object->clipboard_owned) {
        lock.unlock();
        Fault("DeleteObject of a bitmap the clipboard owns");
        return FALSE;
    }
    gdi.objects.erase(reinterpret_cast<uintptr_t>(handle));
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    return Stock(index);
}

BOOL BitBlt(HDC target_dc, int x, int y, int width, int height, HDC source_dc, int source_x,
            int source_y, DWORD operation) {
    if (Refused("BitBlt")) return FALSE;
    if ((operation & ~CAPTUREBLT) != SRCCOPY || width < 0 || height < 0) return FALSE;
    const HWND source_window = ContextWindow(source_dc);
    const HWND target_window = ContextWindow(target_dc);
    Placement source_place{}, target_place{};
    if (source_window != nullptr && !Measure(source_window, source_place)) return FALSE;
    if (target_window != nullptr && !Measure(target_window, target_place)) return FALSE;
    std::vector<Visible> windows;
    bool from_screen = false;
    {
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
    std::vector<COLORREF> pixels;
    if (from_screen) {
        pixels = ScreenArea({source_x, source_y, source_x + width, source_y + height}, windows);
    } else {
        Target from;
        if (!TargetOf(*source, source_window != nullptr ? &source_place : nullptr, from)) {
            return FALSE;
        }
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
    const SIZE character = font != nullptr ? font->character : SIZE{8, 16};
    *size = {character.cx * length, character.cy};
    return TRUE;
}
