// The desktop's windows under its lock: parents and children, visibility, client areas, z-order
// and the foreground window.
#include "WindowTree.h"

#include <algorithm>

#include "Metrics.h"

namespace NarrixLayer {

// Keeps the desktop's window records in order, looking windows up by handle through FindWindow at
// each step, so a handle whose record is gone ends a walk. Child windows hang from their parent's
// list, while the others sit in desktop.top_level, front first. A window counts as a child only
// with both WS_CHILD and a parent, so WS_CHILD alone still makes it a root. Hiding or removing the
// foreground window leads to ActivateNext, which finds a successor and hands it to ActivateLocked.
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
        // A window counts as its own descendant, so ActivateLocked leaves a focus that is already
        // on the root.
        if (window->handle == ancestor) return true;
    }
    return false;
}

bool VisibleLocked(HWND handle) {
    for (Window* window = FindWindow(handle); window != nullptr;
         window = IsChild(*window) ? FindWindow(window->parent) : nullptr) {
        if ((window->style & WS_VISIBLE) == 0) return false;
    }
    // A null or unknown handle skips the loop above, so it has to be ruled out here.
    return handle != nullptr && FindWindow(handle) != nullptr;
}

// The screen position of the window's client area.
POINT ClientOrigin(const Window& window) {
    const RECT insets = FrameInsets(window.style, window.ex_style, window.menu != nullptr);
    POINT origin{window.rect.left + insets.left, window.rect.top + insets.top};
    // A child's rect is relative to its parent's client area: with the parent's client origin at
    // (108, 131), a child without insets at (10, 5) starts at (118, 136).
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
    // A window smaller than its frame has an empty client area: 10 wide with insets of 8 on both
    // sides gives -6, returned as 0.
    return {std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

void BringToFront(Desktop& desktop, HWND handle) {
    // Taken out first, so that the handle is never listed twice and the place found below holds
    // for the shortened list.
    std::erase(desktop.top_level, handle);
    Window* window = FindWindow(handle);
    const bool topmost = window != nullptr && (window->ex_style & WS_EX_TOPMOST) != 0;
    auto place = desktop.top_level.begin();
    // Other windows go right behind the topmost ones: with T topmost, bringing B forward in T, A,
    // B gives T, B, A.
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

void ActivateLocked(Desktop& desktop, HWND handle) {
    const HWND root = RootOf(handle);
    Window* window = FindWindow(root);
    if (window == nullptr) return;
    desktop.foreground = root;
    BringToFront(desktop, root);
    if (ThreadQueue* queue = FindQueue(window->thread)) {
        queue->active = root;
        // A focus already inside the root stays where it is; only a missing or outside focus moves
        // to the root.
        if (queue->focus == nullptr || !IsDescendant(root, queue->focus)) queue->focus = root;
    }
    Notify();
}

// The roots are collected before anything is removed, because RemoveWindow erases from the map
// this loop walks. A child whose parent belongs to the same thread is skipped, as it goes with
// that parent. Descendants owned by other threads go too, and a root already removed that way is
// passed over by RemoveWindow.
std::vector<HWND> ForgetWindowsOfThread(Desktop& desktop, DWORD thread) {
    std::vector<HWND> gone;
    std::vector<HWND> roots;
    for (const auto& [value, window] : desktop.windows) {
        if (window.thread == thread && !(IsChild(window) && FindWindow(window.parent) != nullptr &&
                                         FindWindow(window.parent)->thread == thread)) {
            roots.push_back(window.handle);
        }
    }
    for (HWND root : roots) RemoveWindow(desktop, root, gone);
    return gone;
}

void ActivateNext(Desktop& desktop) {
    // Cleared first, so the desktop has no foreground window when none in the list qualifies.
    desktop.foreground = nullptr;
    for (HWND handle : desktop.top_level) {
        const Window* window = FindWindow(handle);
        if (window != nullptr && !window->destroying && Activatable(*window)) {
            ActivateLocked(desktop, handle);
            // The loop must end here: ActivateLocked has reordered top_level, which invalidates
            // the iteration.
            return;
        }
    }
}

void MarkPainted(Window& window, bool needed) {
    window.needs_paint = needed;
    for (HWND child : window.children) {
        if (Window* c = FindWindow(child)) MarkPainted(*c, needed);
    }
}

bool SetVisible(Desktop& desktop, Window& window, bool visible) {
    const bool was = (window.style & WS_VISIBLE) != 0;
    if (was == visible) return false;
    if (visible) {
        window.style |= WS_VISIBLE;
        MarkPainted(window, true);
    } else {
        // The style changes before ActivateNext runs, so that Activatable turns this window down
        // as its own successor.
        window.style &= ~WS_VISIBLE;
        if (desktop.foreground == window.handle) ActivateNext(desktop);
    }
    Notify();
    return true;
}

void RemoveWindow(Desktop& desktop, HWND handle, std::vector<HWND>& gone) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    // Iterates over a copy, since each removed child erases itself from window->children. Children
    // therefore land in gone before their parent.
    for (HWND child : std::vector<HWND>(window->children)) RemoveWindow(desktop, child, gone);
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
    // The record goes before ActivateNext is called, so the removed window cannot become the
    // foreground window again.
    desktop.windows.erase(reinterpret_cast<uintptr_t>(handle));
    gone.push_back(handle);
    if (was_foreground) ActivateNext(desktop);
}

}  // namespace NarrixLayer
