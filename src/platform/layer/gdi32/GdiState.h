// GDI's state among its own sources: its objects and device contexts, and the pixels of each
// top-level window, under one lock (Objects.cpp). The desktop's lock, when both are needed, is
// taken first.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "GdiObjects.h"

namespace NarrixLayer {

// The system's colours.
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

Gdi& TheGdi();

// Under the lock: the object or context of the handle, or null.
Object* FindObject(HGDIOBJ handle);
Context* FindContext(HDC handle);
// Under the lock: a stock object (null for an index that names none), made on first use with the
// 1 x 1 bitmap of new memory contexts.
HGDIOBJ Stock(int index);
// Under the lock: the colour of a brush, also of a system colour brush (COLOR_* + 1);
// CLR_INVALID for no brush.
COLORREF BrushColour(HGDIOBJ brush);
HGDIOBJ AddObject(Object object);
Object NewBitmap(int width, int height, bool stock);

}  // namespace NarrixLayer
