// Icons: the system's icons by resource number, shared, and copies of them made to a size, which
// their caller destroys. Programs have no icon resources here.
#include <mutex>
#include <set>

#include "../machinery/Hooks.h"
#include "User32.h"

namespace {

constexpr uintptr_t kSharedIcons = 0x28000;  // + the resource number

struct OwnIcons {
    std::mutex lock;
    std::set<uintptr_t> live;
    uintptr_t next = 0x50001;
};

OwnIcons& TheOwnIcons() {
    static auto* icons = new OwnIcons;
    return *icons;
}

// The system icon of the resource number, or null with the last error set.
HICON SystemIcon(HINSTANCE instance, LPCWSTR name) {
    const auto id = reinterpret_cast<ULONG_PTR>(name);
    if (instance != nullptr) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    static constexpr ULONG_PTR kIcons[] = {32512, 32513, 32514, 32515, 32516, 32517, 32518};
    for (ULONG_PTR known : kIcons) {
        if (known == id) return reinterpret_cast<HICON>(kSharedIcons + id);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

}  // namespace

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return SystemIcon(instance, name); }

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags) {
    if (NarrixLayer::Refused("LoadImageW")) return nullptr;
    if (type != IMAGE_ICON || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HICON shared = SystemIcon(instance, name);
    if (shared == nullptr || (flags & LR_SHARED) != 0) return shared;
    OwnIcons& icons = TheOwnIcons();
    std::lock_guard<std::mutex> lock(icons.lock);
    const uintptr_t value = icons.next;
    icons.next += 2;
    icons.live.insert(value);
    return reinterpret_cast<HANDLE>(value);
}

BOOL DestroyIcon(HICON icon) {
    const auto value = reinterpret_cast<uintptr_t>(icon);
    // A shared icon stays; destroying it is allowed and does nothing.
    if (value > kSharedIcons && value <= kSharedIcons + 0xFFFF) return TRUE;
    OwnIcons& icons = TheOwnIcons();
    std::lock_guard<std::mutex> lock(icons.lock);
    if (icons.live.erase(value) == 0) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    return TRUE;
}
