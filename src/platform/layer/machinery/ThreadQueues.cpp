// A thread's part of the desktop: its queue, made on first use; the calls other threads run on
// it, and its calls on them; and what goes when the thread ends.
#include <unistd.h>

#include <algorithm>

#include "../kernel32/Kernel32.h"
#include "Clock.h"
#include "Desktop.h"
#include "WindowTree.h"

namespace NarrixLayer {

namespace {

// Ends the calling thread's part of the desktop when the thread ends: its windows, timers,
// hooks and hotkeys go, and whoever waits for it stops waiting.
void ThreadEnded(DWORD thread) {
    Desktop& desktop = TheDesktop();
    std::vector<HWND> gone;
    {
        std::lock_guard<std::mutex> lock(desktop.lock);
        const auto found = desktop.threads.find(thread);
        if (found == desktop.threads.end()) return;
        for (const auto& call : found->second->calls) call->abandoned = true;
        gone = ForgetWindowsOfThread(desktop, thread);
        std::erase_if(desktop.hooks,
                      [&](const LowLevelHook& hook) { return hook.thread == thread; });
        std::erase_if(desktop.hot_keys, [&](const HotKey& key) { return key.thread == thread; });
        desktop.threads.erase(found);
        Notify();
    }
    WindowsGone(gone);
}

struct QueueOwner {
    DWORD thread = 0;
    ~QueueOwner() {
        if (thread != 0) ThreadEnded(thread);
    }
};
thread_local QueueOwner Owner;

}  // namespace

ThreadQueue& CurrentQueue() {
    Desktop& desktop = TheDesktop();
    const DWORD thread = GetCurrentThreadId();
    auto& slot = desktop.threads[thread];
    if (slot == nullptr) {
        slot = std::make_unique<ThreadQueue>();
        slot->id = thread;
        slot->process = static_cast<DWORD>(getpid());
        slot->last_fetch = ClockNow();
        Owner.thread = thread;
    }
    return *slot;
}

bool RunOneCall(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
    if (queue.calls.empty()) return false;
    const std::shared_ptr<CrossCall> call = queue.calls.front();
    queue.calls.pop_front();
    const ThreadQueue::State state = queue.state;
    queue.state = ThreadQueue::State::Running;
    if (!call->abandoned || call->run_if_abandoned) {
        lock.unlock();
        const LRESULT result = call->run();
        lock.lock();
        call->result = result;
    }
    call->done = true;
    queue.state = state;
    Notify();
    return true;
}

bool CallOnThread(std::unique_lock<std::mutex>& lock, DWORD target, std::shared_ptr<CrossCall> call,
                  uint64_t deadline, bool block) {
    ThreadQueue* callee = FindQueue(target);
    if (callee == nullptr) return false;
    callee->calls.push_back(call);
    Notify();
    ThreadQueue& self = CurrentQueue();
    const ThreadQueue::State state = self.state;
    const std::shared_ptr<CrossCall> awaited = self.awaited;
    const uint64_t own_deadline = self.deadline;
    const bool accepts = self.accepts_calls;
    bool answered = true;
    while (!call->done) {
        self.state = ThreadQueue::State::WaitingForReply;
        self.awaited = call;
        self.deadline = deadline;
        self.accepts_calls = !block;
        if (!block && RunOneCall(lock, self)) continue;
        if (FindQueue(target) == nullptr || (deadline != kNoDeadline && ClockNow() >= deadline)) {
            call->abandoned = true;
            answered = false;
            break;
        }
        Notify();
        WaitLocked(lock, deadline);
    }
    self.state = state;
    self.awaited = awaited;
    self.deadline = own_deadline;
    self.accepts_calls = accepts;
    Notify();
    return answered && call->done;
}

}  // namespace NarrixLayer
