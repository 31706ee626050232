// Message queues: fetching, posting, sending across threads, translation and dispatch, timers.
#include <algorithm>

#include "../kernel32/Kernel32.h"
#include "../machinery/Clock.h"
#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"

namespace {

using namespace NarrixLayer;

bool InFilter(HWND filter, UINT first, UINT last, HWND window, UINT message) {
    if (filter == reinterpret_cast<HWND>(-1) && window != nullptr) return false;
    if (filter != nullptr && filter != reinterpret_cast<HWND>(-1) && window != filter) return false;
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

MSG Stamped(HWND window, UINT message, WPARAM first, LPARAM second) {
    MSG stamped{window, message, first, second, GetTickCount(), TheDesktop().cursor};
    return stamped;
}

bool IsKeyMessage(UINT message) { return message >= WM_KEYDOWN && message <= WM_SYSKEYUP; }

// The window a key message goes to is the thread's focus window when the message is fetched, as
// the clicks and focus changes before it have left it.
HWND InputTarget(const ThreadQueue& queue, const MSG& message) {
    if (!IsKeyMessage(message.message)) return message.hwnd;
    if (queue.focus != nullptr && FindWindow(queue.focus) != nullptr) return queue.focus;
    if (queue.active != nullptr && FindWindow(queue.active) != nullptr) return queue.active;
    return message.hwnd;
}

// Takes (or, without remove, reads) the next message in fetch order; under the lock.
bool Fetch(ThreadQueue& queue, HWND filter, UINT first, UINT last, bool remove, MSG& out) {
    const auto posted = std::find_if(queue.posted.begin(), queue.posted.end(), [&](const MSG& m) {
        return InFilter(filter, first, last, m.hwnd, m.message);
    });
    if (posted != queue.posted.end()) {
        out = *posted;
        if (remove) queue.posted.erase(posted);
        return true;
    }
    if (queue.quit) {
        out = Stamped(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quit_code), 0);
        if (remove) queue.quit = false;
        return true;
    }
    const auto input =
        std::find_if(queue.input.begin(), queue.input.end(), [&](const InputMessage& m) {
            return InFilter(filter, first, last, InputTarget(queue, m.message), m.message.message);
        });
    if (input != queue.input.end()) {
        out = input->message;
        out.hwnd = InputTarget(queue, input->message);
        if (remove) {
            queue.keys = input->keys;
            queue.input.erase(input);
        }
        return true;
    }
    for (const auto& [value, window] : TheDesktop().windows) {
        if (window.thread == queue.id && window.needs_paint &&
            InFilter(filter, first, last, window.handle, WM_PAINT)) {
            out = Stamped(window.handle, WM_PAINT, 0, 0);
            return true;
        }
    }
    const uint64_t now = ClockNow();
    Timer* due = nullptr;
    for (Timer& timer : queue.timers) {
        if (timer.due <= now && InFilter(filter, first, last, timer.window, WM_TIMER) &&
            (due == nullptr || timer.due < due->due)) {
            due = &timer;
        }
    }
    if (due != nullptr) {
        out = Stamped(due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure));
        if (remove) due->due = now + due->period;
        return true;
    }
    return false;
}

uint64_t NextTimer(const ThreadQueue& queue) {
    uint64_t next = kNoDeadline;
    for (const Timer& timer : queue.timers) next = std::min(next, timer.due);
    return next;
}

bool ValidFilter(const ThreadQueue& queue, HWND filter) {
    if (filter == nullptr || filter == reinterpret_cast<HWND>(-1)) return true;
    const Window* window = FindWindow(filter);
    return window != nullptr && window->thread == queue.id;
}

// The character a key press types with the given keyboard state (a US layout), or 0.
char16_t Character(UINT key, const std::array<BYTE, 256>& keys) {
    const bool shift = (keys[VK_SHIFT] & 0x80) != 0;
    const bool control = (keys[VK_CONTROL] & 0x80) != 0;
    const bool alt = (keys[VK_MENU] & 0x80) != 0;
    const bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
    if (control && alt) return 0;  // no AltGr characters on this layout
    if (key >= 'A' && key <= 'Z') {
        if (control) return static_cast<char16_t>(key - 'A' + 1);
        return static_cast<char16_t>(shift != caps ? key : key + 32);
    }
    if (control) {
        if (key == VK_SPACE) return u' ';
        if (key == VK_RETURN) return u'\n';
        return 0;
    }
    if (key >= '0' && key <= '9') {
        static constexpr char16_t kShifted[] = u")!@#$%^&*(";
        return shift ? kShifted[key - '0'] : static_cast<char16_t>(key);
    }
    struct Punctuation {
        UINT key;
        char16_t plain, shifted;
    };
    static constexpr Punctuation kPunctuation[] = {
        {VK_SPACE, u' ', u' '},      {VK_RETURN, u'\r', u'\r'},  {VK_BACK, 8, 8},
        {VK_TAB, u'\t', u'\t'},      {VK_ESCAPE, 27, 27},        {VK_OEM_1, u';', u':'},
        {VK_OEM_PLUS, u'=', u'+'},   {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'},
        {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},     {VK_OEM_3, u'`', u'~'},
        {VK_OEM_4, u'[', u'{'},      {VK_OEM_5, u'\\', u'|'},    {VK_OEM_6, u']', u'}'},
        {VK_OEM_7, u'\'', u'"'},
    };
    for (const Punctuation& p : kPunctuation) {
        if (p.key == key) return shift ? p.shifted : p.plain;
    }
    return 0;
}

// Calls the window's procedure on the calling thread if the window still exists.
LRESULT CallWindowProcIfAlive(HWND window, UINT message, WPARAM first, LPARAM second) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    return CallProcedure(lock, window, message, first, second);
}

// A sent message's call, with WM_GETTEXT and WM_SETTEXT texts in buffers of the call itself so
// that a late answer never writes into a caller that gave up.
struct SentCall : CrossCall {
    std::u16string text;
};

std::shared_ptr<SentCall> MakeSentCall(HWND window, UINT message, WPARAM first, LPARAM second) {
    auto call = std::make_shared<SentCall>();
    SentCall* raw = call.get();
    if (message == WM_GETTEXT) {
        raw->text.assign(first, u'\0');
        raw->run = [raw, window, first] {
            return CallWindowProcIfAlive(window, WM_GETTEXT, first,
                                         reinterpret_cast<LPARAM>(raw->text.data()));
        };
    } else if (message == WM_SETTEXT) {
        if (second != 0) raw->text = reinterpret_cast<LPCWSTR>(second);
        const bool null_text = second == 0;
        raw->run = [raw, window, null_text] {
            return CallWindowProcIfAlive(
                window, WM_SETTEXT, 0, null_text ? 0 : reinterpret_cast<LPARAM>(raw->text.c_str()));
        };
    } else {
        raw->run = [window, message, first, second] {
            return CallWindowProcIfAlive(window, message, first, second);
        };
    }
    return call;
}

// Copies a WM_GETTEXT answer back to the caller's buffer.
void CopyBack(const SentCall& call, UINT message, WPARAM first, LPARAM second) {
    if (message != WM_GETTEXT || second == 0 || first == 0) return;
    auto* buffer = reinterpret_cast<LPWSTR>(second);
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<LRESULT>(call.result, 0)),
                              static_cast<std::size_t>(first) - 1);
    std::copy_n(call.text.data(), count, buffer);
    buffer[count] = 0;
}

}  // namespace

BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    if (message == nullptr || !ValidFilter(queue, window)) {
        SetLastError(message == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    queue.pumps = true;
    // Whether the wait as it stands has been announced. A wake that finds nothing to do and no
    // new timer waits again unannounced: no other thread could see the queue in between, and
    // announcing would wake every other waiting thread, each of which would announce in turn.
    bool announced = false;
    uint64_t announced_deadline = kNoDeadline;
    for (;;) {
        queue.last_fetch = ClockNow();
        if (RunOneCall(lock, queue)) {
            announced = false;
            continue;
        }
        if (Fetch(queue, window, first, last, true, *message)) {
            return message->message == WM_QUIT ? FALSE : TRUE;
        }
        queue.state = ThreadQueue::State::WaitingForMessage;
        queue.filter_window = window;
        queue.filter_first = first;
        queue.filter_last = last;
        queue.deadline = NextTimer(queue);
        if (!announced || queue.deadline != announced_deadline) Notify();
        announced = true;
        announced_deadline = queue.deadline;
        WaitLocked(lock, queue.deadline);
        queue.state = ThreadQueue::State::Running;
        queue.filter_window = nullptr;
        queue.filter_first = queue.filter_last = 0;
        queue.deadline = kNoDeadline;
    }
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    if (message == nullptr || !ValidFilter(queue, window)) return FALSE;
    queue.last_fetch = ClockNow();
    while (RunOneCall(lock, queue)) {
    }
    return Fetch(queue, window, first, last, (remove & PM_REMOVE) != 0, *message) ? TRUE : FALSE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (Refused("PostMessageW")) return FALSE;
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    ThreadQueue* queue = nullptr;
    if (window == nullptr) {
        queue = &CurrentQueue();
    } else if (const Window* target = FindWindow(window)) {
        queue = FindQueue(target->thread);
    }
    if (queue == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostLocked(*queue, Stamped(window, message, first, second)) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD thread, UINT message, WPARAM first, LPARAM second) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    ThreadQueue* queue = FindQueue(thread);
    if (queue == nullptr) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostLocked(*queue, Stamped(nullptr, message, first, second)) ? TRUE : FALSE;
}

void PostQuitMessage(int exit_code) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    queue.quit = true;
    queue.quit_code = exit_code;
    Notify();
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM first, LPARAM second) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    const Window* target = FindWindowOrError(window);
    if (target == nullptr) return 0;
    if (target->thread == GetCurrentThreadId()) {
        return CallProcedure(lock, window, message, first, second);
    }
    const std::shared_ptr<SentCall> call = MakeSentCall(window, message, first, second);
    if (!CallOnThread(lock, target->thread, call, kNoDeadline, false)) return 0;
    CopyBack(*call, message, first, second);
    return call->result;
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM first, LPARAM second, UINT flags,
                            UINT timeout, DWORD_PTR* result) {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    const Window* target = FindWindowOrError(window);
    if (target == nullptr) return 0;
    if (target->thread == GetCurrentThreadId()) {
        const LRESULT answer = CallProcedure(lock, window, message, first, second);
        if (result != nullptr) *result = static_cast<DWORD_PTR>(answer);
        return TRUE;
    }
    const ThreadQueue* callee = FindQueue(target->thread);
    const bool hung = callee != nullptr && IsHung(*callee);
    if (hung && (flags & SMTO_ABORTIFHUNG) != 0) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    const bool unbounded = (flags & SMTO_NOTIMEOUTIFNOTHUNG) != 0 && !hung;
    const uint64_t deadline = unbounded ? kNoDeadline : ClockNow() + timeout;
    const std::shared_ptr<SentCall> call = MakeSentCall(window, message, first, second);
    if (!CallOnThread(lock, target->thread, call, deadline, (flags & SMTO_BLOCK) != 0)) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    CopyBack(*call, message, first, second);
    if (result != nullptr) *result = static_cast<DWORD_PTR>(call->result);
    return TRUE;
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    const UINT kind = message->message;
    if (kind != WM_KEYDOWN && kind != WM_SYSKEYDOWN && kind != WM_KEYUP && kind != WM_SYSKEYUP) {
        return FALSE;
    }
    if (kind == WM_KEYUP || kind == WM_SYSKEYUP) return TRUE;
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    const UINT key = static_cast<UINT>(message->wParam);
    const char16_t typed = key == VK_PACKET ? static_cast<char16_t>(HIWORD(message->lParam) & 0xFF)
                                            : Character(key, queue.keys);
    if (typed == 0) return TRUE;
    const UINT character = kind == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The character comes next, before anything posted earlier.
    queue.posted.push_front(Stamped(message->hwnd, character, typed, message->lParam));
    Notify();
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr) return 0;
    if (message->message == WM_TIMER && message->lParam != 0) {
        reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam,
                                                     GetTickCount());
        return 0;
    }
    if (message->hwnd == nullptr) return 0;
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    const Window* window = FindWindow(message->hwnd);
    if (window == nullptr || window->thread != GetCurrentThreadId()) return 0;
    return CallProcedure(lock, message->hwnd, message->message, message->wParam, message->lParam);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    if (window != nullptr) {
        const Window* target = FindWindow(window);
        if (target == nullptr || target->thread != queue.id) {
            SetLastError(target == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    const uint64_t period = std::clamp<uint64_t>(milliseconds, USER_TIMER_MINIMUM, 0x7FFFFFFFu);
    auto existing = std::find_if(queue.timers.begin(), queue.timers.end(), [&](const Timer& t) {
        return t.window == window && t.id == id && (window != nullptr || id != 0);
    });
    if (existing == queue.timers.end()) {
        if (window == nullptr && id == 0) {
            static UINT_PTR next_thread_timer = 0x7FF0;
            id = ++next_thread_timer;
        }
        queue.timers.push_back({window, id, period, 0, procedure});
        existing = queue.timers.end() - 1;
    }
    existing->period = period;
    existing->due = ClockNow() + period;
    existing->procedure = procedure;
    Notify();
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    const auto erased = std::erase_if(
        queue.timers, [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    if (erased == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Notify();
    return TRUE;
}

BOOL IsHungAppWindow(HWND handle) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const Window* window = FindWindow(handle);
    const ThreadQueue* queue = window != nullptr ? FindQueue(window->thread) : nullptr;
    return queue != nullptr && IsHung(*queue) ? TRUE : FALSE;
}
