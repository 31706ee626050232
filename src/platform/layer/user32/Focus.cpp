// The foreground window, each thread's active window and keyboard focus, and what a thread's
// GUI state tells another.
#include <cstring>

#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "../machinery/WindowTree.h"
#include "User32.h"

namespace {

using namespace NarrixLayer;

// The active or focus window of the calling thread.
HWND OwnWindow(HWND ThreadQueue::*which) {
    // The member pointer picks which handle of the thread's queue to return. A thread without a
    // queue gets null.
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const ThreadQueue* queue = FindQueue(GetCurrentThreadId());
    return queue != nullptr ? queue->*which : nullptr;
}

}  // namespace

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

HWND GetActiveWindow() { return OwnWindow(&ThreadQueue::active); }

// Moves the calling thread's focus and returns the window that had it. Null comes back on failure
// and also when no window had the focus; a null handle takes the focus away.
HWND SetFocus(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    if (handle != nullptr) {
        Window* window = FindWindow(handle);
        // A thread can give the focus only to its own windows.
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
                // Set again because activation may have put the focus elsewhere; the window asked
                // for must win.
                queue.focus = handle;
            }
        }
    }
    Notify();
    // The window procedures called below may use GetFocus or SetFocus, which take this same
    // non-recursive mutex. The new focus is already stored, so they see it.
    lock.unlock();
    // The old window may be gone by now. It hears of its loss before the new window hears of its
    // gain.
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
        // Thread 0 asks for the foreground window's thread. Without such a window it stays 0 and
        // fails below.
        thread = foreground != nullptr ? foreground->thread : 0;
    }
    const ThreadQueue* queue = thread != 0 ? FindQueue(thread) : nullptr;
    if (queue == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The structure is cleared whole, so the size is saved and put back; fields not filled in
    // below read as zero.
    const DWORD size = info->cbSize;
    std::memset(info, 0, sizeof(GUITHREADINFO));
    info->cbSize = size;
    info->hwndActive = queue->active;
    info->hwndFocus = queue->focus;
    return TRUE;
}
