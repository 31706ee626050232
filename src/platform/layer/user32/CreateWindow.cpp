// Creating a window: its class, its place and size (the default ones of overlapped windows
// cascade), its menu bar, WM_NCCREATE and WM_CREATE, then WM_SIZE and WM_MOVE, and showing it.
#include <algorithm>

#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"
#include "../machinery/Internal.h"
#include "../machinery/WindowTree.h"
#include "Classes.h"
#include "Menus.h"

namespace {

using namespace NarrixLayer;

constexpr LONG kDefaultWidth = 800;
constexpr LONG kDefaultHeight = 600;
constexpr LONG kCascadeStep = 26;

}  // namespace

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
    // Failures on demand for every window, or for the windows of one class as it is named.
    if (Refused("CreateWindowExW")) return nullptr;
    // The class-specific name is built when hooks are installed, so without them the conversion to
    // UTF-8 is skipped. A null class name passes here and fails below as an unknown class.
    if (class_name != nullptr && InstalledHooks() != nullptr &&
        Refused(("CreateWindowExW:" + ToUTF8Lossy(class_name)).c_str())) {
        return nullptr;
    }
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    RegisterSystemClasses(desktop);
    const WindowClass* found =
        class_name != nullptr ? FindClass(desktop, instance, class_name) : nullptr;
    if (found == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    Window* parent_window = FindWindow(parent);
    if (child && parent_window == nullptr) {
        SetLastError(parent == nullptr ? ERROR_TLW_WITH_WSCHILD : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!child && parent != nullptr && parent_window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // For a child window the menu argument is its id, so it is checked as a menu handle only for
    // the other windows.
    if (!child && menu != nullptr && !IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }

    ThreadQueue& queue = CurrentQueue();
    queue.pumps = true;  // a thread with windows is a thread the desktop waits for
    const HWND handle = reinterpret_cast<HWND>(desktop.next_window);
    desktop.next_window += 2;
    Window& window = desktop.windows[reinterpret_cast<uintptr_t>(handle)];
    window.handle = handle;
    window.thread = queue.id;
    window.process = queue.process;
    window.class_name = found->name;
    window.procedure = found->procedure;
    window.instance = instance;
    window.background = found->background;
    window.cursor = found->cursor;
    // WS_VISIBLE is held back while WM_NCCREATE and WM_CREATE run; ShowWindow at the end acts on
    // the caller's style, which still has it.
    window.style = style & ~WS_VISIBLE;
    window.ex_style = ex_style;
    if (child) {
        window.parent = parent;
        window.id = reinterpret_cast<LONG_PTR>(menu);
        parent_window->children.push_back(handle);
    } else {
        window.owner = parent != nullptr ? RootOf(parent) : nullptr;
        window.menu = menu;
        if (menu != nullptr) AttachMenu(menu, handle);
        desktop.top_level.push_back(handle);
        BringToFront(desktop, handle);
    }
    // Overlapped windows take the default position and size; other windows take 0.
    const bool overlapped = !child && (style & WS_POPUP) == 0;
    if (x == CW_USEDEFAULT) {
        if (overlapped) {
            // With a default x the caller's y is ignored. The counter starts each round of ten one
            // step in: count 0 gives 26, count 9 gives 260, and count 10 gives 26 again.
            const LONG offset = kCascadeStep * (1 + desktop.default_position++ % 10);
            x = y = offset;
        } else {
            x = y = 0;
        }
    }
    if (width == CW_USEDEFAULT) {
        width = overlapped ? kDefaultWidth : 0;
        height = overlapped ? kDefaultHeight : 0;
    }
    // A negative size counts as 0: x 10 with width -5 gives a right edge of 10, not 5.
    window.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};

    // Built after the defaults are resolved, so the window procedure sees real numbers rather than
    // CW_USEDEFAULT. It lives on this stack, so its pointer is good only until this call returns.
    CREATESTRUCTW create{
        parameter,   instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
        window_name, class_name, ex_style};
    const LPARAM create_parameter = reinterpret_cast<LPARAM>(&create);
    std::vector<HWND> gone;
    // A result of 0 from WM_NCCREATE refuses the window. It is removed under the lock, and
    // WindowsGone runs once the lock is released.
    if (CallProcedure(lock, handle, WM_NCCREATE, 0, create_parameter) == 0) {
        RemoveWindow(desktop, handle, gone);
        lock.unlock();
        WindowsGone(gone);
        return nullptr;
    }
    // WM_CREATE refuses with -1. The handle is looked up as well because the procedure may have
    // destroyed the window itself.
    if (CallProcedure(lock, handle, WM_CREATE, 0, create_parameter) == -1 ||
        FindWindow(handle) == nullptr) {
        lock.unlock();
        DestroyWindow(handle);
        return nullptr;
    }
    Window* created = FindWindow(handle);
    if (created == nullptr) return nullptr;
    // Both are measured under the lock and kept as copies, since the messages below are sent
    // without it.
    const SIZE client = ClientSize(*created);
    const POINT origin = ClientOrigin(*created);
    lock.unlock();
    SendMessageW(handle, WM_SIZE, 0, MAKELPARAM(client.cx, client.cy));
    SendMessageW(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    if ((style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOW);
    // The handlers of WM_SIZE, WM_MOVE or the showing may have destroyed the window; the caller
    // then gets null instead of a dead handle.
    return IsWindow(handle) ? handle : nullptr;
}
