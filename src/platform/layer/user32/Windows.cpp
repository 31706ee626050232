// The tree of windows: destruction with its messages, parents, owners and children, control ids,
// the values a window keeps (GetWindowLongPtrW), and enumeration.
#include <algorithm>

#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "../machinery/WindowTree.h"
#include "User32.h"

namespace {

using namespace NarrixLayer;

// Sends WM_DESTROY to the window, then to each of its descendants, parents first.
void SendDestroy(std::unique_lock<std::mutex>& lock, HWND handle) {
    CallProcedure(lock, handle, WM_DESTROY, 0, 0);
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    for (HWND child : std::vector<HWND>(window->children)) SendDestroy(lock, child);
}

void SendNcDestroy(std::unique_lock<std::mutex>& lock, HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    for (HWND child : std::vector<HWND>(window->children)) SendNcDestroy(lock, child);
    CallProcedure(lock, handle, WM_NCDESTROY, 0, 0);
}

}  // namespace

BOOL DestroyWindow(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return FALSE;
    if (window->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window->destroying) return TRUE;
    window->destroying = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    for (const auto& [value, other] : desktop.windows) {
        if (other.owner == handle && !other.destroying) owned.push_back(other.handle);
    }
    lock.unlock();
    for (HWND other : owned) DestroyWindow(other);
    lock.lock();
    if (Window* still = FindWindow(handle)) SetVisible(desktop, *still, false);
    SendDestroy(lock, handle);
    SendNcDestroy(lock, handle);
    std::vector<HWND> gone;
    RemoveWindow(desktop, handle, gone);
    Notify();
    lock.unlock();
    WindowsGone(gone);
    return TRUE;
}

BOOL IsWindow(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    return FindWindow(handle) != nullptr ? TRUE : FALSE;
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM first, LPARAM second) {
    return procedure != nullptr ? procedure(window, message, first, second) : 0;
}

HWND GetParent(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return nullptr;
    if (IsChild(*window)) return window->parent;
    return (window->style & WS_POPUP) != 0 ? window->owner : nullptr;
}

HWND GetAncestor(HWND handle, UINT kind) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr) return nullptr;
    switch (kind) {
        case GA_PARENT:
            return IsChild(*window) ? window->parent : nullptr;
        case GA_ROOT:
            return RootOf(handle);
        case GA_ROOTOWNER: {
            HWND root = RootOf(handle);
            for (Window* w = FindWindow(root); w != nullptr && w->owner != nullptr;
                 w = FindWindow(w->owner)) {
                root = w->owner;
            }
            return root;
        }
        default:
            return nullptr;
    }
}

HWND GetDlgItem(HWND dialog, int id) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(dialog);
    if (window == nullptr) return nullptr;
    for (HWND child : window->children) {
        if (FindWindow(child)->id == id) return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    return window != nullptr && IsChild(*window) ? static_cast<int>(window->id) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return 0;
    switch (index) {
        case GWL_STYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(window->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(window->ex_style));
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->procedure);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_ID:
            return window->id;
        case GWLP_USERDATA:
            return window->user_data;
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return 0;
    LONG_PTR previous = 0;
    switch (index) {
        case GWL_STYLE:
            previous = static_cast<LONG>(window->style);
            window->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            previous = static_cast<LONG>(window->ex_style);
            window->ex_style = static_cast<DWORD>(value);
            break;
        case GWLP_WNDPROC:
            previous = reinterpret_cast<LONG_PTR>(window->procedure);
            window->procedure = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_ID:
            previous = window->id;
            window->id = value;
            break;
        case GWLP_USERDATA:
            previous = window->user_data;
            window->user_data = value;
            break;
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return previous;
}

namespace {

void Descendants(HWND handle, std::vector<HWND>& out) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    for (HWND child : window->children) {
        out.push_back(child);
        Descendants(child, out);
    }
}

BOOL Enumerate(const std::vector<HWND>& windows, WNDENUMPROC callback, LPARAM parameter) {
    if (callback == nullptr) return FALSE;
    for (HWND window : windows) {
        if (IsWindow(window) && !callback(window, parameter)) break;
    }
    return TRUE;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM parameter) {
    if (parent == nullptr) return EnumWindows(callback, parameter);
    std::vector<HWND> windows;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        Descendants(parent, windows);
    }
    return Enumerate(windows, callback, parameter);
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM parameter) {
    std::vector<HWND> windows;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        windows = desktop.top_level;
    }
    return Enumerate(windows, callback, parameter);
}

DWORD GetWindowThreadProcessId(HWND handle, LPDWORD process) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return 0;
    if (process != nullptr) *process = window->process;
    return window->thread;
}
