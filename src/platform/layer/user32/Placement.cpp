// Where windows are and whether they show: their rectangles and client areas, moving, sizing,
// the z-order, showing and hiding, and the painting they need.
#include <algorithm>

#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "../machinery/WindowTree.h"
#include "User32.h"

namespace {

using namespace NarrixLayer;

// Sends (or, across threads, sends and waits for) the message; outside the lock.
LRESULT Send(HWND window, UINT message, WPARAM first, LPARAM second) {
    return SendMessageW(window, message, first, second);
}

// Moves the point by the window's client origin, forward (client to screen) or back.
BOOL MoveByClientOrigin(HWND handle, LPPOINT point, LONG direction) {
    // The lock is held while the window is found and its origin read. The point belongs to the
    // caller and changes only once both checks have passed.
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr || point == nullptr) return FALSE;
    const POINT origin = ClientOrigin(*window);
    // With direction 1, a client point (5, 7) in a window whose client origin is (100, 50) becomes
    // (105, 57). With -1 the same origin is subtracted, so one call undoes the other as long as
    // the window stays put.
    point->x += direction * origin.x;
    point->y += direction * origin.y;
    return TRUE;
}

}  // namespace

BOOL IsWindowVisible(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    return VisibleLocked(handle) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr || rect == nullptr) {
        // When both the window and the rectangle are bad, the error reported is the one for the
        // window.
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = window->rect;
    // A child's rectangle is kept relative to its parent's client area, so the parent's client
    // origin is added to reach the screen: left 10 in a parent whose client area starts at 200
    // gives 210. A top-level rectangle is on the screen already.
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

BOOL ClientToScreen(HWND handle, LPPOINT point) { return MoveByClientOrigin(handle, point, 1); }

BOOL ScreenToClient(HWND handle, LPPOINT point) { return MoveByClientOrigin(handle, point, -1); }

// Changes the window's rectangle, z-order, visibility and activation in that order under the lock,
// then sends messages for what really changed. Each step is on by default and switched off by its
// SWP_NO flag, except showing and hiding, which must be asked for.
BOOL SetWindowPos(HWND handle, HWND insert_after, int x, int y, int width, int height, UINT flags) {
    Desktop& desktop = TheDesktop();
    // This lock can be released early. The window procedures run by the messages below may call
    // back into functions here that take the same lock, which a thread cannot take twice.
    std::unique_lock<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return FALSE;
    // The old rectangle and client size are kept for comparison, so a call that sets the values
    // the window already has sends neither WM_SIZE nor WM_MOVE.
    const RECT before = window->rect;
    const SIZE client_before = ClientSize(*window);
    RECT& rect = window->rect;
    if ((flags & SWP_NOMOVE) == 0) {
        // The size survives a move: a rectangle from (10, 10) to (110, 60) moved to (50, 50) ends
        // at (150, 100). The new value is built in full before it is assigned, so the old edges
        // are still there to measure.
        rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
    }
    if ((flags & SWP_NOSIZE) == 0) {
        // Right and bottom are measured from the left and top set by the move, so this must follow
        // it. A negative width or height counts as 0.
        rect.right = rect.left + std::max(width, 0);
        rect.bottom = rect.top + std::max(height, 0);
    }
    const bool top_level = !IsChild(*window);
    if (top_level && (flags & SWP_NOZORDER) == 0) {
        // The topmost values change just the style bit here and then go on to BringToFront below,
        // as HWND_TOP does.
        if (insert_after == HWND_TOPMOST) window->ex_style |= WS_EX_TOPMOST;
        if (insert_after == HWND_NOTOPMOST) window->ex_style &= ~WS_EX_TOPMOST;
        if (insert_after == HWND_BOTTOM) {
            // The list runs from front to back. The handle is taken out before it is appended, so
            // that it is in the list once.
            std::erase(desktop.top_level, handle);
            desktop.top_level.push_back(handle);
        } else {
            BringToFront(desktop, handle);
        }
    }
    bool shown = false;
    if ((flags & SWP_SHOWWINDOW) != 0) shown = SetVisible(desktop, *window, true);
    if ((flags & SWP_HIDEWINDOW) != 0) SetVisible(desktop, *window, false);
    // The window is looked up again after the visibility change, and the code below allows for it
    // being gone. The call then still succeeds, but sends nothing.
    window = FindWindow(handle);
    if (window != nullptr && top_level && (flags & SWP_NOACTIVATE) == 0 && Activatable(*window)) {
        ActivateLocked(desktop, handle);
    }
    if (window == nullptr) return TRUE;
    // WM_SIZE depends on the client area, not the outer rectangle. A plain move leaves the client
    // size alone and so does not ask for painting here.
    const SIZE client = ClientSize(*window);
    const bool moved = window->rect.left != before.left || window->rect.top != before.top;
    const bool sized = client.cx != client_before.cx || client.cy != client_before.cy;
    if (sized && (flags & SWP_NOREDRAW) == 0)
        MarkPainted(*window, (window->style & WS_VISIBLE) != 0);
    // The origin is read while the lock still protects the window. After the unlock only copied
    // values and the handle are used, since the window may change or go away while messages are
    // handled.
    const POINT origin = ClientOrigin(*window);
    lock.unlock();
    if (shown) Send(handle, WM_SHOWWINDOW, TRUE, 0);
    if (sized) Send(handle, WM_SIZE, 0, MAKELPARAM(client.cx, client.cy));
    // The position sent is that of the client area, not the outer corner of the window.
    if (moved) Send(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER makes the null insert_after irrelevant. Without repaint, the window is not
    // marked for painting, but its size and move messages are still sent.
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// The result tells whether the window was visible before the call, not whether the call worked:
// showing a hidden window returns FALSE.
BOOL ShowWindow(HWND handle, int command) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return FALSE;
    // Read before the switch changes the style. This is the window's own bit, whatever the state
    // of its parents.
    const bool was_visible = (window->style & WS_VISIBLE) != 0;
    bool changed = false;
    bool visible = true;
    switch (command) {
        case SW_HIDE:
            visible = false;
            changed = SetVisible(desktop, *window, false);
            break;
        case SW_MINIMIZE:
            // A minimized window keeps counting as visible, but it gives up the foreground if it
            // had it.
            window->style |= WS_MINIMIZE;
            changed = SetVisible(desktop, *window, true);
            if (desktop.foreground == handle) ActivateNext(desktop);
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            changed = SetVisible(desktop, *window, true);
            break;
        default:  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT and the rest
            // Only these two commands undo minimizing and maximizing. SW_SHOW, for one, leaves
            // both bits as they are.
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
        // Painting happens at once only on the window's own thread. From another thread, or with
        // nothing to paint, the call does nothing and still returns TRUE. The flag is not cleared
        // here; BeginPaint does that.
        paint = window->needs_paint && window->thread == GetCurrentThreadId();
    }
    if (paint) SendMessageW(handle, WM_PAINT, 0, 0);
    return TRUE;
}

// The whole window is marked, whatever rectangle is given. A hidden window is not marked, yet the
// call succeeds.
BOOL InvalidateRect(HWND handle, LPCRECT, BOOL) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    if ((window->style & WS_VISIBLE) != 0) MarkPainted(*window, true);
    Notify();
    return TRUE;
}
