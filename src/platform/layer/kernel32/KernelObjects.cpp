// Critical sections, and the kernel objects behind handles: events, threads and processes, with
// the waits on them. One lock guards the handle table and the state of every waitable object; a
// change of state wakes all waiters, which then check their own objects.
#include "KernelObjects.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../machinery/Desktop.h"
#include "Kernel32.h"

namespace {

using NarrixLayer::ThreadProcedure;

// Implements critical sections as recursive pthread mutexes, and events, threads and processes as
// shared objects named by numeric handles. Creating or opening an object puts a reference in the
// handle table; CloseHandle drops only that one, so a running thread or a wait in progress keeps
// its object alive. A wait polls Signalled on its objects and calls Consume on those that satisfy
// it. SetEvent and the end of a thread change state under the kernel lock and wake all waiters,
// which then check again. Process queries use a second table, filled by DefineProcess.
struct KernelObject {
    virtual ~KernelObject() = default;
    virtual bool Signalled() const = 0;
    virtual void Consume() {}  // what satisfying a wait does to the object
};

struct Event : KernelObject {
    Event(bool manual, bool initial) : manual_reset(manual), signalled(initial) {}
    bool Signalled() const override { return signalled; }
    // An auto-reset event lets one wait through per signal, because this runs under the same lock
    // as the check that found it signalled. A manual-reset event stays signalled until ResetEvent.
    void Consume() override {
        if (!manual_reset) signalled = false;
    }
    const bool manual_reset;
    bool signalled;
};

// StartThread fills in procedure and argument before the thread exists, so the thread reads them
// without the lock. The other two fields change when it ends and need KernelLock.
struct Thread : KernelObject {
    bool Signalled() const override { return ended; }
    ThreadProcedure procedure = nullptr;
    void* argument = nullptr;
    bool ended = false;
    // Reads as 259 until the thread ends. A procedure that returns 259 itself cannot be told from
    // a running one by this value; a wait on the handle can tell.
    DWORD exit_code = STILL_ACTIVE;
};

// A process opened by OpenProcess: the program itself or another program of the test side.
struct Process : KernelObject {
    // A process never becomes signalled, so waiting on its handle alone ends only by time-out.
    bool Signalled() const override { return false; }
    DWORD id = 0;
    DWORD access = 0;
};

struct ProcessRecord {
    std::u16string image;
    bool refuses_queries = false;
};

// Never destroyed: a thread that has just ended may still be leaving the lock while the
// process exits.
struct Kernel {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> handles;
    // Values run 4, 8, 12 and so on, so a null handle never names an object, and a closed handle
    // cannot come to name a newer one.
    uintptr_t next_handle = 4;  // handle values are never reused
    unsigned next_thread_id = 1;
    std::unordered_map<DWORD, ProcessRecord> processes;  // other programs
};
// The references below are shorthand for members of this one object.
Kernel& TheKernel = *new Kernel;
std::mutex& KernelLock = TheKernel.lock;
std::condition_variable& KernelChanged = TheKernel.changed;
auto& Handles = TheKernel.handles;
auto& Processes = TheKernel.processes;
uintptr_t& NextHandle = TheKernel.next_handle;
unsigned& NextThreadId = TheKernel.next_thread_id;

// Under KernelLock.
HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    const uintptr_t value = NextHandle;
    NextHandle += 4;
    Handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// Under KernelLock.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    const auto found = Handles.find(reinterpret_cast<uintptr_t>(handle));
    return found == Handles.end() ? nullptr : found->second;
}

// Call under KernelLock. Null means either that the handle is unknown or that it names another
// kind of object. The temporary reference is gone on return, so the pointer is kept alive only by
// the table entry, which CloseHandle can remove once the lock is released.
template <typename Object>
Object* FindObject(HANDLE handle) {
    return dynamic_cast<Object*>(FindHandle(handle).get());
}

void* RunThread(void* parameter) {
    // Takes over the reference StartThread allocated, which keeps the object alive if the handle
    // is closed while the thread runs. Being declared before the lock, it is destroyed after the
    // lock is released.
    std::unique_ptr<std::shared_ptr<Thread>> self(static_cast<std::shared_ptr<Thread>*>(parameter));
    Thread& thread = **self;
    // Runs without KernelLock; holding it would block every event call and wait, including those
    // the procedure makes.
    const unsigned code = thread.procedure(thread.argument);
    std::lock_guard<std::mutex> lock(KernelLock);
    thread.ended = true;
    thread.exit_code = code;
    KernelChanged.notify_all();
    return nullptr;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Lets the owning thread enter again without deadlock; it must leave as many times as it
    // entered.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(&section->mutex); }
void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(&section->mutex); }
void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->mutex); }

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto event = std::make_shared<Event>(manual_reset != FALSE, initial_state != FALSE);
    std::lock_guard<std::mutex> lock(KernelLock);
    // Success sets the last error too, so a caller that looks at it after creating an event does
    // not see an older error.
    SetLastError(ERROR_SUCCESS);
    return AddHandle(std::move(event));
}

BOOL SetEvent(HANDLE handle) {
    {
        std::lock_guard<std::mutex> lock(KernelLock);
        Event* event = FindObject<Event>(handle);
        if (event == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        event->signalled = true;
    }
    // The state was changed under the lock, so a waiter either saw it in its check or is already
    // waiting and gets this wake-up. Notifying after the unlock spares waiters from waking only to
    // block on the lock.
    KernelChanged.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    std::lock_guard<std::mutex> lock(KernelLock);
    Event* event = FindObject<Event>(handle);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->signalled = false;
    return TRUE;
}

// Closing a thread's handle does not stop the thread. A second close of the same handle fails,
// since the entry is gone.
BOOL CloseHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(KernelLock);
    if (Handles.erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all,
                             DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Waiting for all rejects a repeated handle, because one signal of an auto-reset event would
    // otherwise count twice. Sorting a copy brings equal handles together and leaves the caller's
    // order alone. Waiting for any accepts repeats, and the lowest index wins.
    if (wait_all) {
        std::vector<HANDLE> sorted(objects, objects + count);
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
    }
    // Fixed once, before the loop, so that wake-ups for other objects do not lengthen the wait. It
    // goes unused with INFINITE.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(KernelLock);
    // The objects stay alive for the wait even if their handles are closed meanwhile.
    std::vector<std::shared_ptr<KernelObject>> targets;
    for (DWORD i = 0; i < count; ++i) {
        targets.push_back(FindHandle(objects[i]));
        if (targets.back() == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    // The objects are checked before the deadline, so a time-out of 0 is a plain poll, and an
    // object signalled just as time runs out still counts. Looping also covers wake-ups meant for
    // other waiters and spurious ones.
    for (;;) {
        if (wait_all) {
            if (std::all_of(targets.begin(), targets.end(),
                            [](const auto& target) { return target->Signalled(); })) {
                // Nothing is consumed until all are signalled at once, so a wait that times out
                // has not used up an event another thread could have taken.
                for (const auto& target : targets) target->Consume();
                return WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < count; ++i) {
                if (targets[i]->Signalled()) {
                    // With objects 0 and 2 signalled, this takes 0 and returns WAIT_OBJECT_0;
                    // object 2 stays signalled for a later wait.
                    targets[i]->Consume();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (milliseconds == INFINITE) {
            KernelChanged.wait(lock);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return WAIT_TIMEOUT;
        } else {
            KernelChanged.wait_until(lock, deadline);
        }
    }
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exit_code) {
    std::lock_guard<std::mutex> lock(KernelLock);
    Thread* thread = FindObject<Thread>(handle);
    if (thread == nullptr || exit_code == nullptr) {
        SetLastError(thread == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = thread->exit_code;
    return TRUE;
}

namespace NarrixLayer {

// Registers the object before the thread starts, so even a thread that ends at once has a handle
// whose end can be waited for. Null means failure, with the pthread_create error in failure; on
// success failure is 0.
HANDLE StartThread(ThreadProcedure procedure, void* argument, unsigned stack_size,
                   unsigned* thread_id, int& failure) {
    auto thread = std::make_shared<Thread>();
    thread->procedure = procedure;
    thread->argument = argument;
    HANDLE handle = nullptr;
    unsigned id = 0;
    {
        std::lock_guard<std::mutex> lock(KernelLock);
        handle = AddHandle(thread);
        id = NextThreadId++;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins these threads: their end is seen through the Thread object, and a detached
    // thread gives back its resources by itself.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) {
        // Sizes below the system minimum are raised to it, as pthread would refuse them; 0 keeps
        // the default stack size.
        pthread_attr_setstacksize(&attributes,
                                  std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN));
    }
    // A reference of its own on the heap, since the local one may be gone before the new thread
    // runs. RunThread deletes it.
    auto* parameter = new std::shared_ptr<Thread>(thread);
    pthread_t posix_thread;
    failure = pthread_create(&posix_thread, &attributes, RunThread, parameter);
    pthread_attr_destroy(&attributes);
    if (failure != 0) {
        // The thread never ran, so nobody else will delete the parameter. The handle is withdrawn
        // as well; the thread id stays used up.
        delete parameter;
        std::lock_guard<std::mutex> lock(KernelLock);
        Handles.erase(reinterpret_cast<uintptr_t>(handle));
        return nullptr;
    }
    if (thread_id != nullptr) *thread_id = id;
    return handle;
}

// Defining an id again replaces its record, and later queries through handles already open see the
// new image.
void DefineProcess(DWORD id, const std::u16string& image, bool refuses_queries) {
    std::lock_guard<std::mutex> lock(KernelLock);
    Processes[id] = {image, refuses_queries};
}

void ForgetProcess(DWORD id) {
    std::lock_guard<std::mutex> lock(KernelLock);
    Processes.erase(id);
}

}  // namespace NarrixLayer

// The test side may make a thread count as a thread of another program.
DWORD GetCurrentProcessId() {
    NarrixLayer::Desktop& desktop = NarrixLayer::TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    // A thread without a queue belongs to the real process.
    const NarrixLayer::ThreadQueue* queue = NarrixLayer::FindQueue(GetCurrentThreadId());
    return queue != nullptr ? queue->process : static_cast<DWORD>(getpid());
}

HANDLE OpenProcess(DWORD access, BOOL, DWORD id) {
    const bool own = id == static_cast<DWORD>(getpid());
    {
        std::lock_guard<std::mutex> lock(KernelLock);
        const auto found = Processes.find(id);
        // The program itself needs no record, so found may be the end of the table when own is
        // true; testing own first keeps the next check from reading through it.
        if (!own && found == Processes.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (!own && found->second.refuses_queries) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        auto process = std::make_shared<Process>();
        process->id = id;
        // Kept unchecked here; QueryFullProcessImageNameW tests it when the handle is used.
        process->access = access;
        return AddHandle(std::move(process));
    }
}

BOOL QueryFullProcessImageNameW(HANDLE handle, DWORD flags, LPWSTR name, PDWORD size) {
    if (name == nullptr || size == nullptr || (flags & ~PROCESS_NAME_NATIVE) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string image;
    {
        std::lock_guard<std::mutex> lock(KernelLock);
        const Process* process = FindObject<Process>(handle);
        if (process == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Either of the two query rights is enough.
        if ((process->access & (PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_QUERY_INFORMATION)) ==
            0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        const auto found = Processes.find(process->id);
        // Copied under the lock, because ForgetProcess may drop the record as soon as it is
        // released.
        if (found != Processes.end()) image = found->second.image;
    }
    if (image.empty()) {  // the program itself
        std::vector<WCHAR> own(32768);
        const DWORD length =
            GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
        image.assign(own.data(), length);
    }
    // The terminator needs room too: a path of 10 units needs a size of at least 11. On failure
    // neither the buffer nor size is changed; on success size receives 10, without the terminator.
    if (image.size() >= *size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    image.copy(name, image.size());
    name[image.size()] = 0;
    *size = static_cast<DWORD>(image.size());
    return TRUE;
}
