// The desktop behind USER32: windows, the message queue of each thread, timers, the keyboard and
// its hooks. One lock guards all of it and one condition variable announces every change; each
// waiter checks its own condition. Layer-internal: the program sees only User32.h.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../user32/User32.h"

namespace NarrixLayer {

constexpr uint64_t kNoDeadline = UINT64_MAX;
constexpr uint64_t kHungAfter = 5000;             // ms without fetching a message
constexpr uint64_t kLowLevelHooksTimeout = 1000;  // ms a low-level hook may take
constexpr std::size_t kPostedMessageLimit = 10000;

// ---------------------------------------------------------------------------------------------
// Records

// A procedure call made on another thread: a sent message or a low-level hook. The caller
// waits for done; a caller that gives up marks the call abandoned and the result is dropped.
struct CrossCall {
    std::function<LRESULT()> run;
    LRESULT result = 0;
    bool done = false;
    bool abandoned = false;
    bool run_if_abandoned = true;  // a sent message is still delivered, a hook call is not
};

struct Timer {
    HWND window;
    UINT_PTR id;
    uint64_t period;
    uint64_t due;
    TIMERPROC procedure;
};

// An input message with the keyboard state it leaves behind for the receiving thread.
struct InputMessage {
    MSG message;
    std::array<BYTE, 256> keys;
};

struct ThreadQueue {
    enum class State { Running, WaitingForMessage, WaitingForReply, Frozen };

    DWORD id = 0;
    DWORD process = 0;
    std::deque<std::shared_ptr<CrossCall>> calls;
    std::deque<MSG> posted;
    std::deque<InputMessage> input;
    bool quit = false;
    int quit_code = 0;
    std::vector<Timer> timers;
    std::array<BYTE, 256> keys{};  // as of the last input message fetched
    HWND active = nullptr;
    HWND focus = nullptr;

    State state = State::Running;
    bool pumps = false;               // has waited for messages: counts for a settled desktop
    uint64_t last_fetch = 0;          // clock when it last fetched or waited for messages
    uint64_t deadline = kNoDeadline;  // of its wait
    // The filter of a wait for messages, and whether a wait for a reply handles sent messages.
    HWND filter_window = nullptr;
    UINT filter_first = 0, filter_last = 0;
    bool accepts_calls = true;
    std::shared_ptr<CrossCall> awaited;  // the reply a WaitingForReply thread waits for
};

struct WindowClass {
    std::u16string name;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    UINT style = 0;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

// The state of a control of the system's classes: an edit's caret, the other end of its
// selection and its text limit; whether a button is held down.
struct ControlState {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    std::size_t limit = 32767;
    bool pressed = false;
};

struct Window {
    HWND handle = nullptr;
    DWORD thread = 0;
    DWORD process = 0;
    std::u16string class_name;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
    std::u16string text;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;  // children only
    HWND owner = nullptr;   // top-level windows only
    HMENU menu = nullptr;   // top-level windows: the menu bar
    LONG_PTR id = 0;        // children: the control id
    LONG_PTR user_data = 0;
    HFONT font = nullptr;  // controls: what WM_SETFONT gave
    RECT rect{};  // relative to the parent's client area; screen coordinates when top-level
    std::vector<HWND> children;  // creation order
    ControlState control;
    bool needs_paint = false;
    bool destroying = false;
};

struct LowLevelHook {
    HHOOK handle;
    HOOKPROC procedure;
    DWORD thread;
};

struct HotKey {
    HWND window;
    DWORD thread;
    int id;
    UINT modifiers;  // without MOD_NOREPEAT
    bool no_repeat;
    UINT key;
};

struct KeyEvent {
    WORD key;  // left and right keys are told apart (VK_LCONTROL, not VK_CONTROL)
    WORD scan;
    bool up;
    bool extended;
    bool injected;
    ULONG_PTR extra;
};

struct Desktop;

// Input events in the order they came: keyboard events, or one action of the mouse, which the
// input thread runs under the lock.
struct InputBatch {
    std::vector<KeyEvent> keys;
    std::function<void(Desktop&)> pointer;
};

struct Desktop {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t changes = 0;  // counts the notifications

    std::unordered_map<DWORD, std::unique_ptr<ThreadQueue>> threads;
    std::map<std::pair<HINSTANCE, std::u16string>, WindowClass> classes;  // folded names
    std::unordered_map<uintptr_t, Window> windows;
    std::vector<HWND> top_level;  // z-order, front first
    uintptr_t next_window = 0x10010;
    HWND foreground = nullptr;
    POINT cursor{640, 512};
    RECT screen{0, 0, 1280, 1024};
    RECT work_area{0, 0, 1280, 984};  // the screen without the task bar
    int default_position = 0;         // CW_USEDEFAULT windows so far

    std::vector<LowLevelHook> hooks;  // newest first
    uintptr_t next_hook = 0x70001;
    std::vector<HotKey> hot_keys;
    std::array<BYTE, 256> keys{};  // the asynchronous state: 0x80 down, 0x01 toggled

    std::deque<InputBatch> input;           // waiting for the input thread
    bool input_busy = false;                // the input thread handles an event
    uint64_t input_deadline = kNoDeadline;  // of its wait for a hook
    bool input_thread_started = false;
};

Desktop& TheDesktop();

// Under the lock.
ThreadQueue* FindQueue(DWORD thread);
Window* FindWindow(HWND window);
// FindWindow; a handle that is no window sets ERROR_INVALID_WINDOW_HANDLE as the last error.
Window* FindWindowOrError(HWND window);
void Notify();  // after a change of state, under the lock

// Sleeps until notified or the deadline (layer clock) passes.
void WaitLocked(std::unique_lock<std::mutex>& lock, uint64_t deadline);

// Whether the thread has something to fetch now (sent calls, messages, input, paint, a due
// timer), honouring the filter of its wait.
bool HasWork(const ThreadQueue& queue);

// Posts to a thread's queue; false (with the last error) when the queue is full.
bool PostLocked(ThreadQueue& queue, const MSG& message);

// Calls the window's procedure on the calling thread, outside the lock.
LRESULT CallProcedure(std::unique_lock<std::mutex>& lock, HWND window, UINT message, WPARAM first,
                      LPARAM second);

// Whether the thread is hung: not waiting for messages, and not fetching one for five seconds.
bool IsHung(const ThreadQueue& queue);

// Functions called when a window goes (destroyed, or its thread ended), outside the lock.
void OnWindowGone(void (*listener)(HWND window));
void WindowsGone(const std::vector<HWND>& windows);

// The test side's view. Settled: every thread that fetches messages waits with nothing to do and
// the input thread is idle. Waits (real time) until then and gives the earliest deadline (layer
// clock) any of them waits for; false when the desktop did not settle in time.
bool WaitUntilSettled(std::chrono::milliseconds limit, uint64_t* next_deadline);
// Releases every key, empties the input, puts the pointer in the middle of the screen and the
// work area back; true when no window, hook or hotkey is left.
bool ResetKeyboard();
// The number of changes so far, and a wait (real time) for one after it; false on time-out.
uint64_t Changes();
bool WaitForChange(uint64_t seen, std::chrono::milliseconds limit);
// Wakes every desktop waiter.
void NotifyDesktop();
// Wakes every desktop waiter after a test moved its clock.
void ClockMoved();
// Marks the thread as held by the test (its program hangs), or releases it.
void SetThreadFrozen(DWORD thread, bool frozen);
// Makes the thread count as a thread of another program.
void SetThreadProcess(DWORD thread, DWORD process);

// ---------------------------------------------------------------------------------------------
// A thread's part of the desktop (ThreadQueues.cpp).

// Under the lock. The calling thread's queue, made on first use; when the thread ends, its
// windows, timers, hooks and hotkeys go.
ThreadQueue& CurrentQueue();
// Runs the call on the thread that owns target and waits for its result, handling calls sent
// to the caller meanwhile unless block is set; with a deadline (layer clock) it gives up then.
// False when it gave up or the target thread went away.
bool CallOnThread(std::unique_lock<std::mutex>& lock, DWORD target, std::shared_ptr<CrossCall> call,
                  uint64_t deadline, bool block);
// Runs the first call waiting for the calling thread; false when there was none.
bool RunOneCall(std::unique_lock<std::mutex>& lock, ThreadQueue& queue);

}  // namespace NarrixLayer
