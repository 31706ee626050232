// The mouse pointer, and the mouse as the test side plays it: clicks land on whatever window the
// screen shows at the point, activating its top-level window; a click on a close box or a menu
// item acts as the system's own handling of the caption and the menu bar does.
#include <algorithm>

#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "../machinery/Metrics.h"
#include "../machinery/WindowTree.h"
#include "Input.h"
#include "Menus.h"

namespace {

using namespace NarrixLayer;

// The right and bottom edges lie outside: a rectangle from 0 to 100 holds 99 but not 100. Two
// windows side by side therefore never both hold a point, and an empty rectangle holds none.
bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

// Gives what GetWindowRect gives, for callers that already hold the desktop's lock and so cannot
// call it.
RECT ScreenRect(const Window& window) {
    RECT rect = window.rect;
    if (IsChild(window)) {
        if (const Window* parent = FindWindow(window.parent)) {
            const POINT origin = ClientOrigin(*parent);
            rect = {rect.left + origin.x, rect.top + origin.y, rect.right + origin.x,
                    rect.bottom + origin.y};
        }
    }
    return rect;
}

RECT ClientScreenRect(const Window& window) {
    const POINT origin = ClientOrigin(window);
    const SIZE size = ClientSize(window);
    return {origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
}

// The front visible top-level window at the point; under the lock.
Window* TopLevelAt(Desktop& desktop, POINT point) {
    // The list runs from front to back, so the first match is the window seen at the point.
    // Windows being destroyed are passed over, and the click can reach what lies behind them.
    for (HWND handle : desktop.top_level) {
        Window* window = FindWindow(handle);
        if (window != nullptr && (window->style & WS_VISIBLE) != 0 && !window->destroying &&
            Contains(window->rect, point)) {
            return window;
        }
    }
    return nullptr;
}

// The deepest visible child at the point whose client area holds it, or the window itself.
Window* ChildAt(Window* window, POINT point) {
    for (HWND handle : window->children) {
        Window* child = FindWindow(handle);
        if (child != nullptr && (child->style & WS_VISIBLE) != 0 &&
            Contains(ScreenRect(*child), point)) {
            // The first matching child decides, and its siblings are not tried after it. The match
            // is on the child's whole rectangle, frame included, so Click still has to check the
            // client area.
            return ChildAt(child, point);
        }
    }
    return window;
}

void QueueMouse(Desktop& desktop, const Window& target, UINT message, WPARAM first, LPARAM second) {
    ThreadQueue* queue = FindQueue(target.thread);
    if (queue == nullptr) return;
    // The cursor and the keys are copied as they are now, so later changes do not alter a message
    // still waiting. If the target's thread has no queue, the message is dropped.
    const MSG sent{target.handle, message, first, second, GetTickCount(), desktop.cursor};
    queue->input.push_back({sent, desktop.keys});
    Notify();
}

void Activate(Desktop& desktop, const Window& top) {
    // A window already in the foreground is left alone, and a disabled one is not brought forward
    // by a click.
    if (desktop.foreground != top.handle && Activatable(top) && (top.style & WS_DISABLED) == 0) {
        ActivateLocked(desktop, top.handle);
    }
}

void Click(Desktop& desktop, POINT point) {
    // The cursor moves before anything is queued, because QueueMouse copies it into each message.
    // It moves even when no window is at the point.
    desktop.cursor = point;
    Notify();
    Window* top = TopLevelAt(desktop, point);
    if (top == nullptr) return;
    Activate(desktop, *top);
    if ((top->style & WS_DISABLED) != 0) return;
    RECT box{};
    // Outside the client area only the close box responds; clicks on the rest of the frame do no
    // more than activate the window.
    if (!Contains(ClientScreenRect(*top), point)) {
        if (CloseBox(top->rect, top->style, top->ex_style, box) && Contains(box, point)) {
            // This message carries screen coordinates, while the client messages below carry
            // client coordinates.
            QueueMouse(desktop, *top, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(point.x, point.y));
        }
        return;
    }
    Window* target = ChildAt(top, point);
    // A disabled child swallows the click instead of passing it to its parent, and so does the
    // frame around a child's client area.
    if ((target->style & WS_DISABLED) != 0 || !Contains(ClientScreenRect(*target), point)) return;
    const POINT origin = ClientOrigin(*target);
    // A click at (130, 90) on a target whose client origin is (100, 50) is sent as (30, 40).
    const LPARAM at = MAKELPARAM(point.x - origin.x, point.y - origin.y);
    QueueMouse(desktop, *target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    QueueMouse(desktop, *target, WM_LBUTTONUP, 0, at);
}

}  // namespace

namespace NarrixLayer {

// The point is captured by value, so the queued function does not depend on this call's variables.
void ClickAt(POINT screen) {
    QueuePointer([screen](Desktop& desktop) { Click(desktop, screen); });
}

// True means that the click was queued, not that the window closed. The click goes to whatever
// window is in front at that point when it is played, so a window covering the box receives it
// instead.
bool ClickCloseBox(HWND handle) {
    POINT centre{};
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        const Window* window = FindWindow(handle);
        RECT box{};
        if (window == nullptr || !VisibleLocked(handle) ||
            !CloseBox(window->rect, window->style, window->ex_style, box)) {
            return false;
        }
        // The middle of the box: edges at 280 and 300 give 290. The lock is released at the end of
        // this block, before the click is handed on.
        centre = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    }
    ClickAt(centre);
    return true;
}

bool ChooseMenuCommand(HWND handle, UINT id) {
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        const Window* window = FindWindow(handle);
        if (window == nullptr || IsChild(*window) || !VisibleLocked(handle) ||
            !HasEnabledCommand(window->menu, id)) {
            return false;
        }
    }
    // The window and the menu item are checked again when the function runs, since either may have
    // changed since the call. That is why the handle is captured and not the pointer, and why a
    // true result does not promise a command.
    QueuePointer([handle, id](Desktop& desktop) {
        Window* window = FindWindow(handle);
        if (window == nullptr || (window->style & WS_VISIBLE) == 0 ||
            !HasEnabledCommand(window->menu, id)) {
            return;
        }
        const RECT bar = MenuBar(window->rect, window->style, window->ex_style);
        // The cursor is put where a user's would be, on the menu bar: 10 in from its left end and
        // halfway down.
        desktop.cursor = {bar.left + 10, (bar.top + bar.bottom) / 2};
        Activate(desktop, *window);
        if (ThreadQueue* queue = FindQueue(window->thread)) {
            // The command is posted straight to the window's thread without mouse messages. A zero
            // high word and a zero last parameter mark it as coming from a menu.
            PostLocked(*queue,
                       {handle, WM_COMMAND, MAKEWPARAM(id, 0), 0, GetTickCount(), desktop.cursor});
        }
    });
    return true;
}

}  // namespace NarrixLayer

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
    // Right and bottom lie just outside the screen, so the last valid position is one less: on a
    // screen from 0 to 800, x = 5000 becomes 799 and x = -5 becomes 0.
    desktop.cursor = {std::clamp<LONG>(x, desktop.screen.left, desktop.screen.right - 1),
                      std::clamp<LONG>(y, desktop.screen.top, desktop.screen.bottom - 1)};
    Notify();
    return TRUE;
}
