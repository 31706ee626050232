// Other programs on the simulated desktop: each a thread with a message loop, in a process of
// its own.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "../layer/kernel32/KernelObjects.h"
#include "../layer/machinery/Desktop.h"
#include "Desktop.h"
#include "TestSide.h"

namespace NarrixTest {

namespace {

// Thread messages of the program's loop: run the task the second parameter points to; hang.
constexpr UINT kRunTask = WM_APP + 0x3F00;
constexpr UINT kFreeze = WM_APP + 0x3F01;
// Ids run 5000, 5004, 5008 and so on; atomic, so programs constructed on different threads still
// get different ids.
std::atomic<DWORD> NextProcess{5000};

// A process id of its own: never the test process's, which the layer takes for the program itself.
DWORD NewProcessId() {
    DWORD id = NextProcess.fetch_add(4);
    // One retry is enough, since the counter has moved past the clash: if getpid() is 5004, the
    // program that drew 5004 gets 5008 instead.
    if (id == static_cast<DWORD>(getpid())) id = NextProcess.fetch_add(4);
    return id;
}

// Allocated by Start and handed to the loop as a raw pointer inside a message; the loop takes
// ownership and deletes it after fulfilling done.
struct Task {
    std::function<void()> function;
    std::promise<void> done;
};

std::mutex WindowsLock;
// Shared by the windows of all programs, whose procedures run on different threads, hence
// WindowsLock. An entry lives from a window's first message to its WM_NCDESTROY.
std::map<HWND, std::pair<Program*, Behaviour>> ProgramWindows;
// The program and behaviour of the window the thread is creating: its first message claims them.
thread_local std::pair<Program*, Behaviour>* Creating = nullptr;

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP || message == WM_CHAR || message == WM_SYSCHAR;
}

}  // namespace

// Held by both the Program and its thread's lambda. The lock guards received, frozen and holding;
// changed is signalled when frozen is cleared and whenever holding changes.
struct Program::State {
    std::u16string image;
    DWORD process = NewProcessId();
    DWORD thread = 0;
    std::thread runner;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<KeyMessage> received;
    bool frozen = false;   // asked to freeze, until thawed
    bool holding = false;  // the thread is held

    // The thread stays busy, fetching nothing, until thawed.
    void Hold() {
        NarrixLayer::SetThreadFrozen(thread, true);
        std::unique_lock<std::mutex> guard(lock);
        holding = true;
        changed.notify_all();
        // Waiting gives up the lock, which lets Freeze see holding and lets Thaw clear frozen. If
        // frozen is already false, the thread passes straight through.
        changed.wait(guard, [&] { return !frozen; });
        // The layer is called without the lock, and holding stays true until it knows the thread
        // runs again, so Thaw cannot return before that.
        guard.unlock();
        NarrixLayer::SetThreadFrozen(thread, false);
        guard.lock();
        holding = false;
        changed.notify_all();
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM first, LPARAM second);
};

LRESULT CALLBACK Program::State::Procedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    Program* program = nullptr;
    Behaviour behaviour;
    {
        std::lock_guard<std::mutex> lock(WindowsLock);
        auto found = ProgramWindows.find(window);
        // CreateWindowExW sends messages before it returns the handle, so Create cannot register
        // the window in time; the first message does it here. Clearing Creating keeps a window
        // that a behaviour creates meanwhile from taking the same claim.
        if (found == ProgramWindows.end() && Creating != nullptr) {
            found = ProgramWindows.emplace(window, *Creating).first;
            Creating = nullptr;
        }
        if (found != ProgramWindows.end()) {
            program = found->second.first;
            // Copied so that the behaviour runs after WindowsLock is released and may itself send
            // messages or create windows. The copy also lets it handle WM_NCDESTROY, whose map
            // entry is erased just below.
            behaviour = found->second.second;
        }
        if (message == WM_NCDESTROY) ProgramWindows.erase(window);
    }
    if (program != nullptr && IsKeyMessage(message)) {
        // Keys are recorded before the behaviour sees them, so Received lists them even when the
        // behaviour handles the message.
        std::lock_guard<std::mutex> lock(program->state_->lock);
        program->state_->received.push_back({window, message, first});
    }
    LRESULT result = 0;
    // A behaviour that returns true settles the message with result; on false, result is ignored
    // and the default procedure answers.
    if (behaviour && behaviour(window, message, first, second, result)) return result;
    return DefWindowProcW(window, message, first, second);
}

Program::Program(std::u16string image, bool refuses_queries) : state_(std::make_shared<State>()) {
    NarrixTestSide::InstallHooks();
    state_->image = std::move(image);
    NarrixLayer::DefineProcess(state_->process, state_->image, refuses_queries);
    std::promise<DWORD> started;
    auto ready = started.get_future();
    // The lambda refers to the local promise, which is sound because the constructor waits for the
    // thread id and then for a first task: by then set_value has returned.
    state_->runner = std::thread([state = state_, &started] {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
        // Done before the id is handed over, so no window is created on this thread before it
        // belongs to the program's process.
        NarrixLayer::SetThreadProcess(GetCurrentThreadId(), state->process);
        started.set_value(GetCurrentThreadId());
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Only messages without a window are taken as tasks; the same number sent to a window
            // is dispatched like any other.
            if (message.hwnd == nullptr && message.message == kRunTask) {
                std::unique_ptr<Task> task(reinterpret_cast<Task*>(message.lParam));
                task->function();
                // Fulfilled after the function returns, so whoever waits on the future sees all
                // its effects.
                task->done.set_value();
                continue;
            }
            if (message.hwnd == nullptr && message.message == kFreeze) {
                state->Hold();
                continue;
            }
            // Turns key-down messages into the WM_CHAR messages that Typed and the behaviours
            // read.
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    });
    state_->thread = ready.get();
    Run([] {});  // its loop runs
}

// The quit message is posted before thawing, as a held thread fetches nothing and the join would
// wait forever. The process is forgotten only once its thread has ended.
Program::~Program() {
    PostThreadMessageW(state_->thread, WM_QUIT, 0, 0);
    Thaw();
    state_->runner.join();
    NarrixLayer::ForgetProcess(state_->process);
}

DWORD Program::process() const { return state_->process; }
DWORD Program::thread() const { return state_->thread; }
const std::u16string& Program::image() const { return state_->image; }

std::future<void> Program::Start(std::function<void()> function) {
    auto* task = new Task{std::move(function), {}};
    // Taken before posting: once the message is out, the loop may run and delete the task at any
    // moment.
    std::future<void> finished = task->done.get_future();
    PostThreadMessageW(state_->thread, kRunTask, 0, reinterpret_cast<LPARAM>(task));
    return finished;
}

// Must not be called from the program's own thread, which would wait for a task only it can run.
// Because it waits, callers can capture locals by reference.
void Program::Run(const std::function<void()>& function) { Start(function).wait(); }

HWND Program::Create(const std::u16string& class_name, const std::u16string& title, DWORD style,
                     HWND parent, int id, Behaviour behaviour, RECT rect, DWORD ex_style) {
    HWND created = nullptr;
    Run([&] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = State::Procedure;
        window_class.lpszClassName = class_name.c_str();
        // The process id doubles as the instance handle, so each program registers its window
        // classes under its own instance.
        window_class.hInstance =
            reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(state_->process));
        RegisterClassW(&window_class);  // already there from an earlier window: fine
        const bool child = (style & WS_CHILD) != 0;
        std::pair<Program*, Behaviour> claimed{this, behaviour};
        Creating = &claimed;
        // Created hidden and shown afterwards, once the handle is known. The rectangle's edges
        // become a size: {100, 100, 700, 500} gives 600 by 400 at 100, 100.
        created = CreateWindowExW(
            ex_style, class_name.c_str(), title.c_str(), style & ~WS_VISIBLE, rect.left, rect.top,
            rect.right - rect.left, rect.bottom - rect.top, parent,
            child ? reinterpret_cast<HMENU>(static_cast<intptr_t>(id)) : nullptr,
            window_class.hInstance, nullptr);
        // Drops the claim if creation failed before any message came, so the pointer does not
        // outlive the local it points to.
        Creating = nullptr;
        if (created == nullptr) return;
        if ((style & WS_VISIBLE) != 0) ShowWindow(created, SW_SHOW);
    });
    return created;
}

void Program::Focus(HWND window) {
    Run([&] {
        SetForegroundWindow(window);
        SetFocus(window);
    });
}

void Program::Paint(HWND window, RECT rect, COLORREF colour) {
    Run([&] {
        const HDC context = GetDC(window);
        const HBRUSH brush = CreateSolidBrush(colour);
        FillRect(context, &rect, brush);
        DeleteObject(brush);
        ReleaseDC(window, context);
    });
}

void Program::Freeze() {
    std::unique_lock<std::mutex> lock(state_->lock);
    if (state_->frozen) return;
    state_->frozen = true;
    // Queued behind earlier tasks, which therefore finish first. The thread cannot report holding
    // until the wait below releases the lock.
    PostThreadMessageW(state_->thread, kFreeze, 0, 0);
    state_->changed.wait(lock, [&] { return state_->holding; });
}

// Without a freeze in force, holding is false and this returns at once.
void Program::Thaw() {
    std::unique_lock<std::mutex> lock(state_->lock);
    state_->frozen = false;
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] { return !state_->holding; });
}

std::vector<KeyMessage> Program::Received() const {
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->received;
}

std::u16string Program::Typed() const {
    std::lock_guard<std::mutex> lock(state_->lock);
    std::u16string typed;
    for (const KeyMessage& message : state_->received) {
        // Control codes count too, as does text a behaviour consumed; WM_SYSCHAR is left out.
        if (message.message == WM_CHAR) typed.push_back(static_cast<char16_t>(message.key));
    }
    return typed;
}

}  // namespace NarrixTest
