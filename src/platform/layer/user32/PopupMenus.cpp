// Shortcut menus: TrackPopupMenu runs its own message loop on the calling thread until the user
// chooses an item or dismisses the menu. One lock guards the open menus; when the desktop's lock
// is needed too, it is taken first.
#include <map>
#include <mutex>

#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"
#include "../machinery/WindowTree.h"
#include "Menus.h"

namespace {

using namespace NarrixLayer;

// An entry outlives the closing of its menu: Close fills in the result, and the entry stays until
// the menu's own thread collects it in TakeClosed.
struct Popup {
    PopupState state;
    bool closed = false;
    // The chosen command, or 0 when the menu was dismissed.
    UINT chosen = 0;
};

struct Popups {
    std::mutex lock;
    std::map<DWORD, Popup> by_thread;
};

Popups& ThePopups() {
    // Created on first use and never deleted, so threads still running at exit can go on using it.
    static auto* popups = new Popups;
    return *popups;
}

// Under the desktop's lock and the popups' lock: closes the thread's menu and wakes its loop.
void Close(Desktop& desktop, Popup& popup, UINT chosen) {
    popup.closed = true;
    popup.chosen = chosen;
    if (ThreadQueue* queue = FindQueue(popup.state.thread)) {
        // The empty message has no window to reach; it makes GetMessageW return, so that RunMenu
        // goes round and finds the menu closed.
        PostLocked(*queue, {nullptr, WM_NULL, 0, 0, GetTickCount(), desktop.cursor});
    }
    Notify();
}

// Menus closed but not yet collected are skipped. The pointer is good only while the popups' lock
// is held, as the menu's thread may erase the entry after that.
Popup* FirstOpen(Popups& popups) {
    for (auto& [thread, popup] : popups.by_thread) {
        if (!popup.closed) return &popup;
    }
    return nullptr;
}

bool IsMenuKey(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP || message == WM_CHAR || message == WM_SYSCHAR;
}

// The thread's menu has closed: its choice, and the menu is forgotten.
bool TakeClosed(DWORD thread, UINT& chosen) {
    Popups& popups = ThePopups();
    std::lock_guard<std::mutex> lock(popups.lock);
    // The entry must exist, or at() throws. TrackPopupMenu adds it before the loop starts, and
    // only the same thread removes it, as the loop ends.
    Popup& popup = popups.by_thread.at(thread);
    if (!popup.closed) return false;
    // Copied before the erase, which destroys the entry that popup refers to.
    chosen = popup.chosen;
    popups.by_thread.erase(thread);
    return true;
}

void Forget(DWORD thread) {
    {
        Popups& popups = ThePopups();
        std::lock_guard<std::mutex> lock(popups.lock);
        popups.by_thread.erase(thread);
    }
    // Called after the popups' lock is released, because the desktop's lock may not be taken while
    // holding it.
    NotifyDesktop();
}

// The message loop of an open menu; the chosen id, 0 when it was dismissed.
UINT RunMenu(DWORD thread, HWND owner) {
    for (;;) {
        UINT chosen = 0;
        // Checked before each wait, so a menu closed while the last message was being handled ends
        // the loop without waiting for another.
        if (TakeClosed(thread, chosen)) return chosen;
        MSG message;
        // An owner destroyed while the menu is open is treated like a failed fetch: the menu is
        // dropped with no choice.
        const BOOL fetched = IsWindow(owner) ? GetMessageW(&message, nullptr, 0, 0) : -1;
        if (fetched <= 0) {
            Forget(thread);
            // WM_QUIT was meant for the program's own loop, so it is posted again with its exit
            // code; otherwise that loop would never end.
            if (fetched == 0) PostQuitMessage(static_cast<int>(message.wParam));
            return 0;
        }
        if (IsMenuKey(message.message)) {
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
                Desktop& desktop = TheDesktop();
                std::lock_guard<std::mutex> desktop_lock(desktop.lock);
                Popups& popups = ThePopups();
                std::lock_guard<std::mutex> lock(popups.lock);
                Close(desktop, popups.by_thread.at(thread), 0);
            }
            continue;  // the menu has the keyboard
        }
        // Everything but keys is dispatched as usual, so the thread's windows keep painting and
        // responding while the menu is open.
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

namespace NarrixLayer {

bool OpenPopup(PopupState& state) {
    Popups& popups = ThePopups();
    std::lock_guard<std::mutex> lock(popups.lock);
    const Popup* popup = FirstOpen(popups);
    if (popup == nullptr) return false;
    state = popup->state;
    return true;
}

bool ClosePopupLocked(Desktop& desktop, UINT chosen) {
    Popups& popups = ThePopups();
    std::lock_guard<std::mutex> lock(popups.lock);
    Popup* popup = FirstOpen(popups);
    // Dismissing with 0 needs no check. Any other id must be an enabled command of this menu, or
    // the menu stays open and the result is false.
    if (popup == nullptr || (chosen != 0 && !HasEnabledCommand(popup->state.menu, chosen))) {
        return false;
    }
    Close(desktop, *popup, chosen);
    return true;
}

bool ClickOutsidePopupLocked(Desktop& desktop) {
    Popups& popups = ThePopups();
    std::lock_guard<std::mutex> lock(popups.lock);
    Popup* popup = FirstOpen(popups);
    if (popup == nullptr || !popup->state.closes_on_click_elsewhere) return false;
    Close(desktop, *popup, 0);
    return true;
}

}  // namespace NarrixLayer

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const RECT*) {
    if (Refused("TrackPopupMenu")) return FALSE;
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    const DWORD thread = GetCurrentThreadId();
    Popup popup;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        const Window* owner = FindWindow(window);
        // The owner must belong to the calling thread, because RunMenu fetches only this thread's
        // messages.
        if (owner == nullptr || owner->thread != thread) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // The last value is settled at opening: whether the owner's root window is in the
        // foreground. Later activation does not change it.
        popup.state = {menu, window, thread, {x, y}, flags, desktop.foreground == RootOf(window)};
        Popups& popups = ThePopups();
        std::lock_guard<std::mutex> popups_lock(popups.lock);
        // A window procedure run from the menu's own loop can get here again on the same thread;
        // the second menu is refused.
        if (popups.by_thread.count(thread) != 0) {
            SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
            return FALSE;
        }
        popups.by_thread.emplace(thread, popup);
        Notify();
    }
    // Both locks are free by now. The loop runs window procedures, and other threads need the
    // locks to close the menu.
    const UINT chosen = RunMenu(thread, window);
    // With TPM_RETURNCMD the result is the id itself, 0 for a dismissed menu, and no WM_COMMAND is
    // posted.
    if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(chosen);
    if (chosen != 0 && (flags & TPM_NONOTIFY) == 0) {
        // Posted rather than sent, so this call returns before the owner handles the command.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
    return TRUE;
}
