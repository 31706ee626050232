// The desktop's shared state: finding threads and windows, notifications and waits, the
// window-gone listeners, and the test side's view of a settled desktop.
#include "Desktop.h"

#include <algorithm>

#include "../kernel32/Kernel32.h"
#include "Clock.h"

namespace NarrixLayer {

namespace {

// Keeps the windows, thread queues and input of the simulated desktop in one object behind one
// lock, and lets threads sleep until something in it changes. Whoever changes the state calls
// Notify, which counts the change and wakes all waiters; each then checks its own condition again.
// The find functions, Notify, HasWork, PostLocked and IsHung expect the caller to hold the lock,
// while functions such as Changes, NotifyDesktop and WaitUntilSettled take it themselves and would
// deadlock if called with it held. The window-gone listeners sit outside the object but under the
// same lock.
std::vector<void (*)(HWND)>& GoneListeners() {
    static auto* listeners = new std::vector<void (*)(HWND)>;
    return *listeners;
}

}  // namespace

Desktop& TheDesktop() {
    static Desktop* desktop = new Desktop;  // outlives every thread that may still use it
    return *desktop;
}

// Null for a thread without a queue. The pointer is good only while the lock is held, since the
// entry may be removed afterwards.
ThreadQueue* FindQueue(DWORD thread) {
    Desktop& desktop = TheDesktop();
    const auto found = desktop.threads.find(thread);
    return found == desktop.threads.end() ? nullptr : found->second.get();
}

Window* FindWindow(HWND window) {
    Desktop& desktop = TheDesktop();
    const auto found = desktop.windows.find(reinterpret_cast<uintptr_t>(window));
    return found == desktop.windows.end() || window == nullptr ? nullptr : &found->second;
}

Window* FindWindowOrError(HWND window) {
    Window* found = FindWindow(window);
    if (found == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return found;
}

// The count goes up before the wake-up, so that WaitForChange can tell a real change from a
// spurious one.
void Notify() {
    Desktop& desktop = TheDesktop();
    ++desktop.changes;
    desktop.changed.notify_all();
}

uint64_t Changes() {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    return desktop.changes;
}

// Pass the count read from Changes before looking at the state. If it was 7 and something changes
// before the wait begins, the count is 8 and the wait returns true at once, so no change is
// missed. False means the limit passed without one.
bool WaitForChange(uint64_t seen, std::chrono::milliseconds limit) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    return desktop.changed.wait_for(lock, limit, [&] { return desktop.changes != seen; });
}

void NotifyDesktop() {
    std::lock_guard<std::mutex> lock(TheDesktop().lock);
    Notify();
}

// A wait on a driven clock has no time-out of its own, so moving the clock must wake the waiters
// to compare their deadlines again.
void ClockMoved() { NotifyDesktop(); }

// May return early, after any notification or for no reason, so the caller has to loop and check
// both its condition and its deadline.
void WaitLocked(std::unique_lock<std::mutex>& lock, uint64_t deadline) {
    Desktop& desktop = TheDesktop();
    if (deadline == kNoDeadline || ClockIsDriven()) {
        desktop.changed.wait(lock);  // a driven clock moves only with a notification
        return;
    }
    const uint64_t now = ClockNow();
    // Also keeps the unsigned difference below from wrapping. At 5000 with a deadline of 5250 the
    // wait lasts at most 250 ms.
    if (deadline <= now) return;
    desktop.changed.wait_for(lock, std::chrono::milliseconds(deadline - now));
}

namespace {

bool Matches(const ThreadQueue& queue, HWND window, UINT message) {
    // A window filter of -1 asks for messages that belong to no window.
    if (queue.filter_window == reinterpret_cast<HWND>(-1) && window != nullptr) return false;
    if (queue.filter_window != nullptr && queue.filter_window != reinterpret_cast<HWND>(-1) &&
        window != queue.filter_window) {
        return false;
    }
    // A range of 0 to 0 means no filter on the message; otherwise both ends are included.
    if (queue.filter_first == 0 && queue.filter_last == 0) return true;
    return message >= queue.filter_first && message <= queue.filter_last;
}

}  // namespace

// Tells whether a waiting thread has a reason to go on.
bool HasWork(const ThreadQueue& queue) {
    // A thread waiting for a reply is not woken by posted messages, input, paints or timers: only
    // the reply counts or, if it accepts them, calls from other threads.
    if (queue.state == ThreadQueue::State::WaitingForReply) {
        if (queue.awaited != nullptr && queue.awaited->done) return true;
        return queue.accepts_calls && !queue.calls.empty();
    }
    // Sent calls and quit get through whatever the filter says.
    if (!queue.calls.empty() || queue.quit) return true;
    for (const MSG& message : queue.posted) {
        if (Matches(queue, message.hwnd, message.message)) return true;
    }
    for (const InputMessage& input : queue.input) {
        if (Matches(queue, input.message.hwnd, input.message.message)) return true;
    }
    // Windows are kept for the whole desktop, not by thread, so the owner is compared for each.
    for (const auto& [handle, window] : TheDesktop().windows) {
        if (window.thread == queue.id && window.needs_paint &&
            Matches(queue, window.handle, WM_PAINT)) {
            return true;
        }
    }
    const uint64_t now = ClockNow();
    for (const Timer& timer : queue.timers) {
        if (timer.due <= now && Matches(queue, timer.window, WM_TIMER)) return true;
    }
    return false;
}

// A full queue refuses the message, sets the last error and wakes nobody, as nothing has changed.
bool PostLocked(ThreadQueue& queue, const MSG& message) {
    if (queue.posted.size() >= kPostedMessageLimit) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    queue.posted.push_back(message);
    Notify();
    return true;
}

// Needs the lock on entry and holds it again on return. The procedure runs without it because it
// may call back into the layer and even destroy its window, so a Window pointer found before this
// call must be looked up again after it. A missing window gives 0.
LRESULT CallProcedure(std::unique_lock<std::mutex>& lock, HWND handle, UINT message, WPARAM first,
                      LPARAM second) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->procedure == nullptr) return 0;
    const WNDPROC procedure = window->procedure;
    lock.unlock();
    const LRESULT result = procedure(handle, message, first, second);
    lock.lock();
    return result;
}

// A thread that waits for messages, or for a reply while accepting calls, still responds and is
// never hung, however long it waits. Any other is hung once kHungAfter has passed since its last
// fetch.
bool IsHung(const ThreadQueue& queue) {
    if (queue.state == ThreadQueue::State::WaitingForMessage) return false;
    if (queue.state == ThreadQueue::State::WaitingForReply && queue.accepts_calls) return false;
    return ClockNow() - queue.last_fetch >= kHungAfter;
}

void OnWindowGone(void (*listener)(HWND window)) {
    std::lock_guard<std::mutex> lock(TheDesktop().lock);
    GoneListeners().push_back(listener);
}

// Call without the lock. The listeners are copied so that they run unlocked and can use the
// desktop themselves.
void WindowsGone(const std::vector<HWND>& windows) {
    if (windows.empty()) return;
    std::vector<void (*)(HWND)> listeners;
    {
        std::lock_guard<std::mutex> lock(TheDesktop().lock);
        listeners = GoneListeners();
    }
    for (HWND window : windows) {
        for (auto* listener : listeners) listener(window);
    }
}

namespace {

// Settled means that nothing will happen until the clock moves or new input comes. The earliest
// deadline found is handed out only in that case.
bool SettledLocked(Desktop& desktop, uint64_t* next_deadline) {
    uint64_t earliest = kNoDeadline;
    // The input thread is idle, or waits for a hook until its deadline.
    if (desktop.input_busy) {
        if (desktop.input_deadline == kNoDeadline) return false;
        earliest = desktop.input_deadline;
    } else if (!desktop.input.empty()) {
        return false;
    }
    // The thread that waits for the desktop to settle is not part of it, whatever windows it has.
    const DWORD self = GetCurrentThreadId();
    for (const auto& [id, queue] : desktop.threads) {
        if (id == self) continue;
        // Any thread, pumping or not, whose answer has come is about to go on.
        if (queue->state == ThreadQueue::State::WaitingForReply && queue->awaited != nullptr &&
            queue->awaited->done) {
            return false;
        }
        // A thread that pumps no messages may run on without ever waiting here, and a frozen one
        // will not react, so neither can hold up the result.
        if (!queue->pumps || queue->state == ThreadQueue::State::Frozen) continue;
        if (queue->state == ThreadQueue::State::Running || HasWork(*queue)) return false;
        // Deadlines of 900 and 700 give 700, the next moment at which a thread wakes by itself.
        // This needs kNoDeadline to compare above every real deadline.
        earliest = std::min(earliest, queue->deadline);
    }
    if (next_deadline != nullptr) *next_deadline = earliest;
    return true;
}

}  // namespace

// The limit is real time even when a test drives the clock. On a time-out the result is false and
// next_deadline keeps its old value.
bool WaitUntilSettled(std::chrono::milliseconds limit, uint64_t* next_deadline) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    return desktop.changed.wait_for(lock, limit,
                                    [&] { return SettledLocked(desktop, next_deadline); });
}

// Clears input state, but leaves windows, hooks and hot keys alone; false says that some of them
// are still there.
bool ResetKeyboard() {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    desktop.keys = {};
    desktop.input.clear();
    desktop.foreground = nullptr;
    desktop.default_position = 0;
    // Fresh objects supply the initial values, so these stay in step with the defaults in Desktop.
    desktop.cursor = Desktop{}.cursor;
    desktop.work_area = Desktop{}.work_area;
    return desktop.windows.empty() && desktop.hooks.empty() && desktop.hot_keys.empty();
}

void SetThreadFrozen(DWORD thread, bool frozen) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    ThreadQueue* queue = FindQueue(thread);
    if (queue == nullptr) return;
    if (frozen) {
        queue->state = ThreadQueue::State::Frozen;
    } else if (queue->state == ThreadQueue::State::Frozen) {
        // The state from before the freeze is not kept: the thread counts as running until it sets
        // another. Unfreezing a thread that is not frozen leaves its state alone.
        queue->state = ThreadQueue::State::Running;
    }
    Notify();
}

void SetThreadProcess(DWORD thread, DWORD process) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    // An unknown thread is ignored. No notification is needed, as no wait here depends on the
    // process.
    if (ThreadQueue* queue = FindQueue(thread)) queue->process = process;
}

}  // namespace NarrixLayer
