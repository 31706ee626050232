// Window classes and windows: creation and destruction with their messages, text, styles,
// placement, visibility, the foreground window and the focus.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "../gdi32/Gdi32.h"
#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"
#include "../machinery/Internal.h"
#include "../machinery/Metrics.h"
#include "Menus.h"

namespace NarrixLayer {

void RegisterSystemClasses(Desktop& desktop);  // Controls.cpp

}  // namespace NarrixLayer

namespace {

using namespace NarrixLayer;

constexpr LONG kDefaultWidth = 800;
constexpr LONG kDefaultHeight = 600;
constexpr LONG kCascadeStep = 26;

std::u16string Folded(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    return folded;
}

std::u16string TextOf(LPCWSTR text) { return text == nullptr ? std::u16string() : text; }

int Copy(const std::u16string& from, LPWSTR to, int size) {
    if (to == nullptr || size <= 0) return 0;
    const std::size_t count =
        std::min<std::size_t>(from.size(), static_cast<std::size_t>(size) - 1);
    std::copy_n(from.data(), count, to);
    to[count] = 0;
    return static_cast<int>(count);
}

// After the foreground window went or was hidden: the next window in z-order that can be.
void ActivateNext(Desktop& desktop) {
    desktop.foreground = nullptr;
    for (HWND handle : desktop.top_level) {
        const Window* window = FindWindow(handle);
        if (window != nullptr && !window->destroying && Activatable(*window)) {
            ActivateLocked(desktop, handle);
            return;
        }
    }
}

// Removes the records of the window and its descendants; under the lock.
void Remove(Desktop& desktop, HWND handle, std::vector<HWND>& gone) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    for (HWND child : std::vector<HWND>(window->children)) Remove(desktop, child, gone);
    window = FindWindow(handle);
    if (IsChild(*window)) {
        if (Window* parent = FindWindow(window->parent)) std::erase(parent->children, handle);
    } else {
        std::erase(desktop.top_level, handle);
    }
    if (ThreadQueue* queue = FindQueue(window->thread)) {
        std::erase_if(queue->timers, [&](const Timer& timer) { return timer.window == handle; });
        if (queue->focus == handle) queue->focus = nullptr;
        if (queue->active == handle) queue->active = nullptr;
    }
    std::erase_if(desktop.hot_keys, [&](const HotKey& key) { return key.window == handle; });
    const bool was_foreground = desktop.foreground == handle;
    desktop.windows.erase(reinterpret_cast<uintptr_t>(handle));
    gone.push_back(handle);
    if (was_foreground) ActivateNext(desktop);
}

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

// Sends (or, across threads, sends and waits for) the message; outside the lock.
LRESULT Send(HWND window, UINT message, WPARAM first, LPARAM second) {
    return SendMessageW(window, message, first, second);
}

void MarkPainted(Window& window, bool needed) {
    window.needs_paint = needed;
    for (HWND child : window.children) {
        if (Window* c = FindWindow(child)) MarkPainted(*c, needed);
    }
}

// Shows or hides under the lock; true when the visibility changed.
bool SetVisible(Desktop& desktop, Window& window, bool visible) {
    const bool was = (window.style & WS_VISIBLE) != 0;
    if (was == visible) return false;
    if (visible) {
        window.style |= WS_VISIBLE;
        MarkPainted(window, true);
    } else {
        window.style &= ~WS_VISIBLE;
        if (desktop.foreground == window.handle) ActivateNext(desktop);
    }
    Notify();
    return true;
}

}  // namespace

namespace NarrixLayer {

bool IsChild(const Window& window) { return (window.style & WS_CHILD) != 0 && window.parent; }

// Under the lock.
HWND RootOf(HWND handle) {
    Window* window = FindWindow(handle);
    while (window != nullptr && IsChild(*window)) window = FindWindow(window->parent);
    return window != nullptr ? window->handle : nullptr;
}

bool IsDescendant(HWND ancestor, HWND handle) {
    for (Window* window = FindWindow(handle); window != nullptr;
         window = IsChild(*window) ? FindWindow(window->parent) : nullptr) {
        if (window->handle == ancestor) return true;
    }
    return false;
}

bool VisibleLocked(HWND handle) {
    for (Window* window = FindWindow(handle); window != nullptr;
         window = IsChild(*window) ? FindWindow(window->parent) : nullptr) {
        if ((window->style & WS_VISIBLE) == 0) return false;
    }
    return handle != nullptr && FindWindow(handle) != nullptr;
}

// The screen position of the window's client area.
POINT ClientOrigin(const Window& window) {
    const RECT insets = FrameInsets(window.style, window.ex_style, window.menu != nullptr);
    POINT origin{window.rect.left + insets.left, window.rect.top + insets.top};
    if (IsChild(window)) {
        if (Window* parent = FindWindow(window.parent)) {
            const POINT parent_origin = ClientOrigin(*parent);
            origin.x += parent_origin.x;
            origin.y += parent_origin.y;
        }
    }
    return origin;
}

SIZE ClientSize(const Window& window) {
    const RECT insets = FrameInsets(window.style, window.ex_style, window.menu != nullptr);
    const LONG width = window.rect.right - window.rect.left - insets.left - insets.right;
    const LONG height = window.rect.bottom - window.rect.top - insets.top - insets.bottom;
    return {std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

// Front of its band: topmost windows before the others.
void BringToFront(Desktop& desktop, HWND handle) {
    std::erase(desktop.top_level, handle);
    Window* window = FindWindow(handle);
    const bool topmost = window != nullptr && (window->ex_style & WS_EX_TOPMOST) != 0;
    auto place = desktop.top_level.begin();
    if (!topmost) {
        place = std::find_if(desktop.top_level.begin(), desktop.top_level.end(), [](HWND other) {
            const Window* w = FindWindow(other);
            return w == nullptr || (w->ex_style & WS_EX_TOPMOST) == 0;
        });
    }
    desktop.top_level.insert(place, handle);
}

bool Activatable(const Window& window) {
    return !IsChild(window) && (window.style & WS_VISIBLE) != 0 &&
           (window.ex_style & WS_EX_NOACTIVATE) == 0;
}

// Makes the top-level window the foreground window and the active window of its thread, with
// the focus inside it.
void ActivateLocked(Desktop& desktop, HWND handle) {
    const HWND root = RootOf(handle);
    Window* window = FindWindow(root);
    if (window == nullptr) return;
    desktop.foreground = root;
    BringToFront(desktop, root);
    if (ThreadQueue* queue = FindQueue(window->thread)) {
        queue->active = root;
        if (queue->focus == nullptr || !IsDescendant(root, queue->focus)) queue->focus = root;
    }
    Notify();
}

std::vector<HWND> ForgetWindowsOfThread(Desktop& desktop, DWORD thread) {
    std::vector<HWND> gone;
    std::vector<HWND> roots;
    for (const auto& [value, window] : desktop.windows) {
        if (window.thread == thread && !(IsChild(window) && FindWindow(window.parent) != nullptr &&
                                         FindWindow(window.parent)->thread == thread)) {
            roots.push_back(window.handle);
        }
    }
    for (HWND root : roots) Remove(desktop, root, gone);
    return gone;
}

}  // namespace NarrixLayer

ATOM RegisterClassW(const WNDCLASSW* window_class) {
    if (window_class == nullptr || window_class->lpszClassName == nullptr ||
        window_class->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (Refused("RegisterClassW")) return 0;
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    RegisterSystemClasses(desktop);
    const auto key = std::make_pair(window_class->hInstance, Folded(window_class->lpszClassName));
    if (desktop.classes.count(key) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass& added = desktop.classes[key];
    added.name = window_class->lpszClassName;
    added.procedure = window_class->lpfnWndProc;
    added.instance = window_class->hInstance;
    added.style = window_class->style;
    added.cursor = window_class->hCursor;
    added.background = window_class->hbrBackground;
    static ATOM next_atom = 0xC000;
    return next_atom++;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    if (class_name == nullptr ||
        desktop.classes.erase(std::make_pair(instance, Folded(class_name))) == 0) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
    // Failures on demand for every window, or for the windows of one class as it is named.
    if (Refused("CreateWindowExW")) return nullptr;
    if (class_name != nullptr && InstalledHooks() != nullptr &&
        Refused(("CreateWindowExW:" + ToUTF8Lossy(class_name)).c_str())) {
        return nullptr;
    }
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    RegisterSystemClasses(desktop);
    if (class_name == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const std::u16string folded = Folded(class_name);
    auto found = desktop.classes.find(std::make_pair(instance, folded));
    if (found == desktop.classes.end()) found = desktop.classes.find({nullptr, folded});
    if (found == desktop.classes.end()) {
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
    window.class_name = found->second.name;
    window.procedure = found->second.procedure;
    window.instance = instance;
    window.background = found->second.background;
    window.cursor = found->second.cursor;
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
    window.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};

    CREATESTRUCTW create{
        parameter,   instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
        window_name, class_name, ex_style};
    const LPARAM create_parameter = reinterpret_cast<LPARAM>(&create);
    std::vector<HWND> gone;
    if (CallProcedure(lock, handle, WM_NCCREATE, 0, create_parameter) == 0) {
        Remove(desktop, handle, gone);
        lock.unlock();
        WindowsGone(gone);
        return nullptr;
    }
    if (CallProcedure(lock, handle, WM_CREATE, 0, create_parameter) == -1 ||
        FindWindow(handle) == nullptr) {
        lock.unlock();
        DestroyWindow(handle);
        return nullptr;
    }
    Window* created = FindWindow(handle);
    if (created == nullptr) return nullptr;
    const SIZE client = ClientSize(*created);
    const POINT origin = ClientOrigin(*created);
    lock.unlock();
    SendMessageW(handle, WM_SIZE, 0, MAKELPARAM(client.cx, client.cy));
    SendMessageW(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    if ((style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : nullptr;
}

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
    Remove(desktop, handle, gone);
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

BOOL IsWindowVisible(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    return VisibleLocked(handle) ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM first, LPARAM second) {
    Desktop& desktop = TheDesktop();
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(second);
            std::lock_guard<std::mutex> lock(desktop.lock);
            if (Window* window = FindWindow(handle); window != nullptr && create != nullptr) {
                window->text = TextOf(create->lpszName);
            }
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        case WM_SYSCOMMAND:
            if ((first & 0xFFF0u) == SC_CLOSE) SendMessageW(handle, WM_CLOSE, 0, 0);
            return 0;
        case WM_NCLBUTTONDOWN:
            // The button went down and up over the close box.
            if (first == HTCLOSE) SendMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, second);
            return 0;
        case WM_GETTEXT: {
            std::lock_guard<std::mutex> lock(desktop.lock);
            Window* window = FindWindow(handle);
            return window == nullptr ? 0
                                     : Copy(window->text, reinterpret_cast<LPWSTR>(second),
                                            static_cast<int>(first));
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard<std::mutex> lock(desktop.lock);
            Window* window = FindWindow(handle);
            return window == nullptr ? 0 : static_cast<LRESULT>(window->text.size());
        }
        case WM_SETTEXT: {
            std::lock_guard<std::mutex> lock(desktop.lock);
            Window* window = FindWindow(handle);
            if (window == nullptr) return FALSE;
            window->text = TextOf(reinterpret_cast<LPCWSTR>(second));
            return TRUE;
        }
        case WM_PAINT: {
            std::lock_guard<std::mutex> lock(desktop.lock);
            if (Window* window = FindWindow(handle)) window->needs_paint = false;
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH background = nullptr;
            {
                std::lock_guard<std::mutex> lock(desktop.lock);
                if (Window* window = FindWindow(handle)) background = window->background;
            }
            if (background == nullptr) return 0;
            RECT client{};
            GetClientRect(handle, &client);
            FillRect(reinterpret_cast<HDC>(first), &client, background);
            return 1;
        }
        default:
            return 0;
    }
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

int GetClassNameW(HWND handle, LPWSTR name, int size) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return 0;
    return Copy(window->class_name, name, size);
}

namespace {

// Whether the window belongs to the caller's process, and its stored text otherwise.
bool OwnProcess(HWND handle, std::u16string* text) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr) return false;
    const ThreadQueue* queue = FindQueue(GetCurrentThreadId());
    const DWORD process = queue != nullptr ? queue->process : static_cast<DWORD>(getpid());
    if (window->process == process) return true;
    *text = window->text;
    return false;
}

}  // namespace

int GetWindowTextW(HWND handle, LPWSTR text, int size) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::u16string stored;
    if (OwnProcess(handle, &stored)) {
        if (text == nullptr || size <= 0) return 0;
        text[0] = 0;
        return static_cast<int>(SendMessageW(handle, WM_GETTEXT, static_cast<WPARAM>(size),
                                             reinterpret_cast<LPARAM>(text)));
    }
    return Copy(stored, text, size);
}

int GetWindowTextLengthW(HWND handle) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::u16string stored;
    if (OwnProcess(handle, &stored)) {
        return static_cast<int>(SendMessageW(handle, WM_GETTEXTLENGTH, 0, 0));
    }
    return static_cast<int>(stored.size());
}

BOOL SetWindowTextW(HWND handle, LPCWSTR text) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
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

BOOL GetWindowRect(HWND handle, LPRECT rect) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr || rect == nullptr) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = window->rect;
    if (IsChild(*window)) {
        if (Window* parent = FindWindow(window->parent)) {
            const POINT origin = ClientOrigin(*parent);
            rect->left += origin.x;
            rect->right += origin.x;
            rect->top += origin.y;
            rect->bottom += origin.y;
        }
    }
    return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr || rect == nullptr) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SIZE size = ClientSize(*window);
    *rect = {0, 0, size.cx, size.cy};
    return TRUE;
}

namespace {

// Moves the point by the window's client origin, forward (client to screen) or back.
BOOL MoveByClientOrigin(HWND handle, LPPOINT point, LONG direction) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr || point == nullptr) return FALSE;
    const POINT origin = ClientOrigin(*window);
    point->x += direction * origin.x;
    point->y += direction * origin.y;
    return TRUE;
}

}  // namespace

BOOL ClientToScreen(HWND handle, LPPOINT point) { return MoveByClientOrigin(handle, point, 1); }

BOOL ScreenToClient(HWND handle, LPPOINT point) { return MoveByClientOrigin(handle, point, -1); }

BOOL SetWindowPos(HWND handle, HWND insert_after, int x, int y, int width, int height, UINT flags) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return FALSE;
    const RECT before = window->rect;
    const SIZE client_before = ClientSize(*window);
    RECT& rect = window->rect;
    if ((flags & SWP_NOMOVE) == 0) {
        rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
    }
    if ((flags & SWP_NOSIZE) == 0) {
        rect.right = rect.left + std::max(width, 0);
        rect.bottom = rect.top + std::max(height, 0);
    }
    const bool top_level = !IsChild(*window);
    if (top_level && (flags & SWP_NOZORDER) == 0) {
        if (insert_after == HWND_TOPMOST) window->ex_style |= WS_EX_TOPMOST;
        if (insert_after == HWND_NOTOPMOST) window->ex_style &= ~WS_EX_TOPMOST;
        if (insert_after == HWND_BOTTOM) {
            std::erase(desktop.top_level, handle);
            desktop.top_level.push_back(handle);
        } else {
            BringToFront(desktop, handle);
        }
    }
    bool shown = false;
    if ((flags & SWP_SHOWWINDOW) != 0) shown = SetVisible(desktop, *window, true);
    if ((flags & SWP_HIDEWINDOW) != 0) SetVisible(desktop, *window, false);
    window = FindWindow(handle);
    if (window != nullptr && top_level && (flags & SWP_NOACTIVATE) == 0 && Activatable(*window)) {
        ActivateLocked(desktop, handle);
    }
    if (window == nullptr) return TRUE;
    const SIZE client = ClientSize(*window);
    const bool moved = window->rect.left != before.left || window->rect.top != before.top;
    const bool sized = client.cx != client_before.cx || client.cy != client_before.cy;
    if (sized && (flags & SWP_NOREDRAW) == 0)
        MarkPainted(*window, (window->style & WS_VISIBLE) != 0);
    const POINT origin = ClientOrigin(*window);
    lock.unlock();
    if (shown) Send(handle, WM_SHOWWINDOW, TRUE, 0);
    if (sized) Send(handle, WM_SIZE, 0, MAKELPARAM(client.cx, client.cy));
    if (moved) Send(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND handle, int command) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return FALSE;
    const bool was_visible = (window->style & WS_VISIBLE) != 0;
    bool changed = false;
    bool visible = true;
    switch (command) {
        case SW_HIDE:
            visible = false;
            changed = SetVisible(desktop, *window, false);
            break;
        case SW_MINIMIZE:
            window->style |= WS_MINIMIZE;
            changed = SetVisible(desktop, *window, true);
            if (desktop.foreground == handle) ActivateNext(desktop);
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            changed = SetVisible(desktop, *window, true);
            break;
        default:  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT and the rest
            if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
                window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            }
            changed = SetVisible(desktop, *window, true);
            if (Activatable(*window)) ActivateLocked(desktop, handle);
            break;
    }
    lock.unlock();
    if (changed) Send(handle, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    return was_visible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND handle) {
    bool paint = false;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        Window* window = FindWindow(handle);
        if (window == nullptr) return FALSE;
        paint = window->needs_paint && window->thread == GetCurrentThreadId();
    }
    if (paint) SendMessageW(handle, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL InvalidateRect(HWND handle, LPCRECT, BOOL) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    if ((window->style & WS_VISIBLE) != 0) MarkPainted(*window, true);
    Notify();
    return TRUE;
}

HWND GetForegroundWindow() {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    return desktop.foreground;
}

BOOL SetForegroundWindow(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    if (FindWindowOrError(handle) == nullptr) return FALSE;
    ActivateLocked(desktop, handle);
    return TRUE;
}

namespace {

// The active or focus window of the calling thread.
HWND OwnWindow(HWND ThreadQueue::*which) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const ThreadQueue* queue = FindQueue(GetCurrentThreadId());
    return queue != nullptr ? queue->*which : nullptr;
}

}  // namespace

HWND GetActiveWindow() { return OwnWindow(&ThreadQueue::active); }

HWND SetFocus(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    if (handle != nullptr) {
        Window* window = FindWindow(handle);
        if (window == nullptr || window->thread != queue.id) {
            SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    const HWND previous = queue.focus;
    if (previous == handle) return previous;
    queue.focus = handle;
    if (handle != nullptr) {
        const HWND root = RootOf(handle);
        if (queue.active != root) {
            queue.active = root;
            if (Window* window = FindWindow(root); window != nullptr && Activatable(*window)) {
                ActivateLocked(desktop, root);
                queue.focus = handle;
            }
        }
    }
    Notify();
    lock.unlock();
    if (previous != nullptr && IsWindow(previous)) {
        SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    }
    if (handle != nullptr) SendMessageW(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() { return OwnWindow(&ThreadQueue::focus); }

BOOL GetGUIThreadInfo(DWORD thread, LPGUITHREADINFO info) {
    if (info == nullptr || info->cbSize != sizeof(GUITHREADINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    if (thread == 0) {
        const Window* foreground = FindWindow(desktop.foreground);
        thread = foreground != nullptr ? foreground->thread : 0;
    }
    const ThreadQueue* queue = thread != 0 ? FindQueue(thread) : nullptr;
    if (queue == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = info->cbSize;
    std::memset(info, 0, sizeof(GUITHREADINFO));
    info->cbSize = size;
    info->hwndActive = queue->active;
    info->hwndFocus = queue->focus;
    return TRUE;
}

BOOL IsHungAppWindow(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const Window* window = FindWindow(handle);
    const ThreadQueue* queue = window != nullptr ? FindQueue(window->thread) : nullptr;
    return queue != nullptr && IsHung(*queue) ? TRUE : FALSE;
}

BOOL MessageBeep(UINT type) {
    const LayerHooks* hooks = InstalledHooks();
    if (hooks != nullptr && hooks->beep != nullptr) hooks->beep(type);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) return FALSE;
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    *point = desktop.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    desktop.cursor = {std::clamp<LONG>(x, desktop.screen.left, desktop.screen.right - 1),
                      std::clamp<LONG>(y, desktop.screen.top, desktop.screen.bottom - 1)};
    Notify();
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID second, UINT) {
    if (action != SPI_GETWORKAREA || second == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    *static_cast<RECT*>(second) = desktop.work_area;
    return TRUE;
}

int GetSystemMetrics(int index) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    if (index == SM_CXSCREEN) return desktop.screen.right - desktop.screen.left;
    if (index == SM_CYSCREEN) return desktop.screen.bottom - desktop.screen.top;
    if (index == SM_CXICON || index == SM_CYICON) return 32;
    if (index == SM_CXSMICON || index == SM_CYSMICON) return 16;
    return 0;
}
