// GDI's objects: bitmaps, brushes and fonts, the stock ones among them, and bitmaps that the
// clipboard owns; and the state GDI keeps under its lock.
#include "../machinery/Hooks.h"
#include "GdiState.h"

namespace {

using namespace NarrixLayer;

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

}  // namespace

namespace NarrixLayer {

// The state is allocated once and never freed, so threads and static destructors that still run at
// process exit can use the lock and the maps. Being built on first call, it is also ready for
// static initialisers in other sources.
Gdi& TheGdi() {
    static Gdi* gdi = new Gdi;
    return *gdi;
}

// The pointer leads into the map's own node. Adding other objects leaves it valid, erasing this
// one does not, so use it only while the lock is held.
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

// The width is widened before the multiplication so that the product is not computed as an int.
// Callers pass positive sizes, since a negative one would turn into a huge count here.
Object NewBitmap(int width, int height, bool stock) {
    Object bitmap(Object::Kind::Bitmap);
    bitmap.bitmap = {width, height,
                     std::vector<COLORREF>(static_cast<std::size_t>(width) * height, 0)};
    bitmap.stock = stock;
    return bitmap;
}

// Needs the lock held. Handles come from a counter in steps of two (0x50001, then 0x50003) and are
// not handed out again after a deletion, so a stale handle finds nothing instead of a newer
// object.
HGDIOBJ AddObject(Object object) {
    Gdi& gdi = TheGdi();
    const uintptr_t value = gdi.next_object;
    gdi.next_object += 2;
    gdi.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

HGDIOBJ Stock(int index) {
    Gdi& gdi = TheGdi();
    // The DEFAULT_GUI_FONT slot stands for the whole set: while it is null nothing has been made
    // yet. The caller's lock keeps two threads from both filling the table.
    if (gdi.stock[DEFAULT_GUI_FONT] == nullptr) {
        // The order must follow the index values from WHITE_BRUSH to NULL_BRUSH. The null brush
        // carries CLR_INVALID, so BrushColour answers for it as it does for no brush at all.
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

// System colour brushes are small numbers passed in place of a handle, so they are tested before
// the lookup. They cannot clash with real objects, whose handles start at 0x50001.
COLORREF BrushColour(HGDIOBJ brush) {
    const auto value = reinterpret_cast<uintptr_t>(brush);
    if (value == COLOR_WINDOW + 1) return kWindowColour;
    if (value == COLOR_BTNFACE + 1) return kButtonFace;
    const Object* object = FindObject(brush);
    return object != nullptr && object->kind == Object::Kind::Brush ? object->colour : CLR_INVALID;
}

// Only the ownership flag changes. The object stays in the map under the same handle, so
// BitmapContents can still read it while DeleteObject refuses it.
DWORD TakeBitmapForClipboard(HBITMAP bitmap) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    Object* found = FindObject(bitmap);
    // A bitmap that is already owned is refused too, so handing over the same handle twice fails
    // the second time.
    if (found == nullptr || found->kind != Object::Kind::Bitmap || found->stock ||
        found->selected_in != nullptr || found->clipboard_owned) {
        return ERROR_INVALID_HANDLE;
    }
    found->clipboard_owned = true;
    return ERROR_SUCCESS;
}

// Erases the object directly, because DeleteObject rejects what the clipboard owns. A handle that
// is unknown or not owned by the clipboard is left alone.
void DeleteClipboardBitmap(HBITMAP bitmap) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    const Object* found = FindObject(bitmap);
    if (found != nullptr && found->clipboard_owned) {
        TheGdi().objects.erase(reinterpret_cast<uintptr_t>(bitmap));
    }
}

// Returns a copy of the pixels, which the caller can read after the lock is released and the
// bitmap is drawn on or deleted.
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

}  // namespace NarrixLayer

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (Refused("CreateCompatibleBitmap")) return nullptr;
    // The product is taken in 64 bits, so large sizes cannot wrap past the limit of 2^28 pixels:
    // 16384 by 16384 is exactly the limit and passes, 16385 by 16384 fails.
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

BOOL DeleteObject(HGDIOBJ handle) {
    Gdi& gdi = TheGdi();
    std::unique_lock<std::mutex> lock(gdi.lock);
    Object* object = FindObject(handle);
    if (object == nullptr) return FALSE;
    // Reports success but keeps the object, since its handle is shared by everyone who asks for
    // that stock index.
    if (object->stock) return TRUE;
    if (object->selected_in != nullptr) return FALSE;
    if (object->clipboard_owned) {
        // The mutex is not recursive, so it is released before Fault runs; anything there that
        // needed GDI's state would otherwise deadlock.
        lock.unlock();
        Fault("DeleteObject of a bitmap the clipboard owns");
        return FALSE;
    }
    gdi.objects.erase(reinterpret_cast<uintptr_t>(handle));
    return TRUE;
}

// Takes the lock that Stock expects. Code already holding it must call Stock directly, or it would
// block on itself.
HGDIOBJ GetStockObject(int index) {
    std::lock_guard<std::mutex> lock(TheGdi().lock);
    return Stock(index);
}
