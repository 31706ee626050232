// The system's controls: "Static", a text label; "Button", a push button that tells its parent
// when it is clicked; "Edit" (Edit.cpp). Each keeps the font it is given.
#include "Controls.h"

#include "../machinery/WindowTree.h"

namespace {

using namespace NarrixLayer;

// Sets the pressed state; the state it had.
bool Press(HWND window, bool pressed) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* found = FindWindow(window);
    if (found == nullptr) return false;
    // The earlier state is read and replaced under one lock. A release uses it to tell whether a
    // press came before; a window that no longer exists counts as not pressed.
    const bool was = found->control.pressed;
    found->control.pressed = pressed;
    return was;
}

bool Enabled(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_DISABLED) == 0; }

}  // namespace

namespace NarrixLayer {

// For other messages it returns false and leaves the result alone, so each procedure calls it
// first and goes on when it is false. The font handle is only stored and given back here.
bool HandleFont(HWND window, UINT message, WPARAM first, LPARAM second, LRESULT& result) {
    if (message != WM_SETFONT && message != WM_GETFONT) return false;
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    Window* found = FindWindow(window);
    result = 0;
    if (message == WM_GETFONT) {
        if (found != nullptr) result = reinterpret_cast<LRESULT>(found->font);
        return true;
    }
    if (found != nullptr) found->font = reinterpret_cast<HFONT>(first);
    // The lock is released before the redraw is asked for, which the low word of the second
    // parameter decides.
    lock.unlock();
    if (LOWORD(second) != 0) InvalidateRect(window, nullptr, TRUE);
    return true;
}

// Parent and id are copied under the lock, and the message is sent after it is released: the
// parent's procedure may call back into code that takes the same lock, which is not recursive. A
// window that is not a child notifies nobody. The id is cut to its low 16 bits, so 0x12345 arrives
// as 0x2345.
void NotifyParent(HWND control, WORD code) {
    HWND parent = nullptr;
    LONG_PTR id = 0;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        const Window* found = FindWindow(control);
        if (found == nullptr || !IsChild(*found)) return;
        parent = found->parent;
        id = found->id;
    }
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    LRESULT result = 0;
    if (HandleFont(window, message, first, second, result)) return result;
    if (message == WM_SETTEXT) {
        // The text is stored first, so that the repaint asked for next shows the new one.
        result = DefWindowProcW(window, message, first, second);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    return DefWindowProcW(window, message, first, second);
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    LRESULT result = 0;
    if (HandleFont(window, message, first, second, result)) return result;
    switch (message) {
        case WM_LBUTTONDOWN:
            SetFocus(window);
            Press(window, true);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_LBUTTONUP: {
            // A release without a press on this button does nothing; the pressed state is cleared
            // wherever the pointer is.
            if (!Press(window, false)) return 0;
            InvalidateRect(window, nullptr, TRUE);
            RECT client{};
            GetClientRect(window, &client);
            // The coordinates are signed: a pointer dragged 5 to the left arrives as 0xFFFB and
            // must become -5, not 65531, to count as outside. In a client area 80 wide, x from 0
            // to 79 clicks and 80 does not.
            const LONG x = static_cast<SHORT>(LOWORD(second));
            const LONG y = static_cast<SHORT>(HIWORD(second));
            if (x >= 0 && y >= 0 && x < client.right && y < client.bottom) {
                NotifyParent(window, BN_CLICKED);
            }
            return 0;
        }
        case WM_KEYDOWN:
            // The first down of Space presses the button; its release clicks it.
            if (first == VK_SPACE && (second & (1l << 30)) == 0) Press(window, true);
            return 0;
        case WM_KEYUP:
            // The key is compared first, so releasing another key leaves a press by Space in
            // place.
            if (first == VK_SPACE && Press(window, false)) NotifyParent(window, BN_CLICKED);
            return 0;
        case BM_CLICK:
            // Clicks without passing through the pressed state; a disabled button ignores it.
            if (Enabled(window)) NotifyParent(window, BN_CLICKED);
            return 0;
        case WM_SETTEXT:
            result = DefWindowProcW(window, message, first, second);
            InvalidateRect(window, nullptr, TRUE);
            return result;
        default:
            return DefWindowProcW(window, message, first, second);
    }
}

}  // namespace NarrixLayer
