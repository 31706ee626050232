// Keyboard input. One input thread takes every event in order, physical or injected: it calls
// the low-level hooks on their threads, then updates the keyboard state, then either posts a
// hotkey's WM_HOTKEY or queues the key message for the foreground thread, where the focus window
// at the time it is fetched receives it.
#include "Input.h"

#include <algorithm>
#include <thread>

#include "../kernel32/Kernel32.h"
#include "../machinery/Clock.h"
#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"

namespace {

using namespace NarrixLayer;

// The top bit of an entry is set while the key is down; the lowest bit is the toggle state, kept
// for Caps Lock.
bool Down(const std::array<BYTE, 256>& keys, UINT key) { return (keys[key] & 0x80) != 0; }

// The generic code of a left or right key, as messages carry it.
WORD Generic(WORD key) {
    switch (key) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return key;
    }
}

// The left or right key of a generic code: extended means right, as for the keyboard's keys.
WORD Sided(WORD key, bool extended) {
    switch (key) {
        case VK_SHIFT:
            // The extended flag makes no difference for Shift; a right Shift has to come as
            // VK_RSHIFT, which passes through unchanged.
            return VK_LSHIFT;
        case VK_CONTROL:
            return extended ? VK_RCONTROL : VK_LCONTROL;
        case VK_MENU:
            return extended ? VK_RMENU : VK_LMENU;
        default:
            return key;
    }
}

// Shift, Control and Alt are read from their generic entries, which SetKey maintains. The Windows
// keys have no generic code, so both are checked.
UINT Modifiers(const std::array<BYTE, 256>& keys) {
    UINT modifiers = 0;
    if (Down(keys, VK_SHIFT)) modifiers |= MOD_SHIFT;
    if (Down(keys, VK_CONTROL)) modifiers |= MOD_CONTROL;
    if (Down(keys, VK_MENU)) modifiers |= MOD_ALT;
    if (Down(keys, VK_LWIN) || Down(keys, VK_RWIN)) modifiers |= MOD_WIN;
    return modifiers;
}

void SetKey(std::array<BYTE, 256>& keys, WORD key, bool down) {
    if (down) {
        // The toggle flips only when the key goes from up to down, so presses repeated while it is
        // held leave it alone.
        if (!Down(keys, key) && key == VK_CAPITAL) keys[key] ^= 0x01;
        keys[key] |= 0x80;
    } else {
        keys[key] &= static_cast<BYTE>(~0x80);
    }
    const WORD generic = Generic(key);
    if (generic != key) {
        const bool either = key == VK_LSHIFT || key == VK_RSHIFT
                                ? Down(keys, VK_LSHIFT) || Down(keys, VK_RSHIFT)
                            : key == VK_LCONTROL || key == VK_RCONTROL
                                ? Down(keys, VK_LCONTROL) || Down(keys, VK_RCONTROL)
                                : Down(keys, VK_LMENU) || Down(keys, VK_RMENU);
        // The generic entry follows both sides: releasing left Shift while right Shift is held
        // keeps VK_SHIFT down.
        keys[generic] = either ? 0x80 : 0;
    }
}

// A hook call in progress on the calling thread: what CallNextHookEx continues.
struct HookChain {
    std::vector<LowLevelHook> hooks;  // as installed when the event came
    // The hook being called, as a position in hooks; CallNextHookEx goes on from the one after it.
    std::size_t index;
    int code;
    WPARAM kind;
    KBDLLHOOKSTRUCT event;
};
// Set while CallHook runs a procedure on this thread and null otherwise. It points at a chain
// owned by CallHook's caller, so it must not be kept beyond that call.
thread_local const HookChain* CurrentChain = nullptr;

// A chain holds a copy of the hook list, so a hook in it may have been removed in the meantime.
bool Installed(const Desktop& desktop, HHOOK handle) {
    return std::any_of(desktop.hooks.begin(), desktop.hooks.end(),
                       [&](const LowLevelHook& hook) { return hook.handle == handle; });
}

LRESULT CallHook(const HookChain& chain) {
    KBDLLHOOKSTRUCT event = chain.event;  // the hook may write into its copy
    // Hook calls can nest: a procedure's CallNextHookEx may run another hook on the same thread.
    // The outer chain is put back for the rest of the first procedure.
    const HookChain* outer = CurrentChain;
    CurrentChain = &chain;
    const LRESULT result = chain.hooks[chain.index].procedure(chain.code, chain.kind,
                                                              reinterpret_cast<LPARAM>(&event));
    CurrentChain = outer;
    return result;
}

// Calls the hooks from index on, each on its own thread, until one answers; a hook that does
// not answer in time is removed and the next one called. Under the lock.
LRESULT RunChain(std::unique_lock<std::mutex>& lock, HookChain chain, bool input_thread) {
    Desktop& desktop = TheDesktop();
    for (; chain.index < chain.hooks.size(); ++chain.index) {
        const LowLevelHook& hook = chain.hooks[chain.index];
        if (!Installed(desktop, hook.handle)) continue;
        if (hook.thread == GetCurrentThreadId()) {
            // The procedure runs without the lock because it may call functions that take it, such
            // as CallNextHookEx or GetAsyncKeyState. A hook on the calling thread has no deadline
            // here.
            lock.unlock();
            const LRESULT result = CallHook(chain);
            lock.lock();
            return result;
        }
        auto call = std::make_shared<CrossCall>();
        call->run_if_abandoned = false;
        // The chain is captured by value, so the call does not depend on this frame, which may
        // have moved on after a timeout.
        call->run = [chain] { return CallHook(chain); };
        // Each hook gets the full timeout; the time is not shared along the chain.
        const uint64_t deadline = ClockNow() + kLowLevelHooksTimeout;
        if (input_thread) desktop.input_deadline = deadline;
        const bool answered = CallOnThread(lock, hook.thread, call, deadline, true);
        if (input_thread) desktop.input_deadline = kNoDeadline;
        // The first answer ends the walk. Hooks further on run only if this one passes the event
        // along through CallNextHookEx.
        if (answered) return call->result;
        // The reference points into the chain's own copy, so it stays valid while the desktop's
        // list is changed.
        std::erase_if(desktop.hooks,
                      [&](const LowLevelHook& h) { return h.handle == hook.handle; });
    }
    return 0;
}

DWORD EventFlags(const KeyEvent& event, const std::array<BYTE, 256>& keys) {
    DWORD flags = 0;
    if (event.extended) flags |= LLKHF_EXTENDED;
    if (event.injected) flags |= LLKHF_INJECTED;
    // The key state is the one before this event, so pressing Alt does not carry the flag, while
    // releasing it does.
    if (Down(keys, VK_MENU)) flags |= LLKHF_ALTDOWN;
    if (event.up) flags |= LLKHF_UP;
    return flags;
}

// WM_SYSKEYDOWN and WM_SYSKEYUP: Alt held without Control, F10, or Alt itself.
UINT MessageKind(const KeyEvent& event, const std::array<BYTE, 256>& keys) {
    const WORD generic = Generic(event.key);
    // The state does not yet contain this event, so a press of Alt itself is added by hand. F4
    // with Alt down is a WM_SYSKEYDOWN; with Control down as well it is a WM_KEYDOWN.
    const bool alt = Down(keys, VK_MENU) || (generic == VK_MENU && !event.up);
    const bool system = (alt && !Down(keys, VK_CONTROL)) || generic == VK_F10 ||
                        (generic == VK_MENU && !Down(keys, VK_CONTROL));
    if (system) return event.up ? WM_SYSKEYUP : WM_SYSKEYDOWN;
    return event.up ? WM_KEYUP : WM_KEYDOWN;
}

// Takes one event through hooks, key state, hotkeys and the foreground queue, in that order. The
// lock is held on entry and on return, but RunChain may release it in between, so windows and
// queues are looked up after the hooks have run.
void Handle(std::unique_lock<std::mutex>& lock, const KeyEvent& event) {
    Desktop& desktop = TheDesktop();
    const UINT kind = MessageKind(event, desktop.keys);
    HookChain chain{desktop.hooks, 0, HC_ACTION, kind,
                    KBDLLHOOKSTRUCT{event.key, event.scan, EventFlags(event, desktop.keys),
                                    GetTickCount(), event.extra}};
    // A nonzero answer swallows the event before the key state changes, so to the desktop the key
    // was not pressed or released.
    if (!chain.hooks.empty() && RunChain(lock, std::move(chain), true) != 0) return;

    const WORD generic = Generic(event.key);
    // Taken before SetKey overwrites it. It tells a repeat from a first press, both for no_repeat
    // hotkeys and for bit 30 of the message.
    const bool was_down = Down(desktop.keys, event.key);
    SetKey(desktop.keys, event.key, !event.up);
    if (!event.up) {
        const UINT modifiers = Modifiers(desktop.keys);
        for (const HotKey& hot_key : desktop.hot_keys) {
            // The modifiers must match exactly: Ctrl+Shift+A does not set off a hotkey for Ctrl+A.
            if (hot_key.key != generic || hot_key.modifiers != modifiers) continue;
            if (!(hot_key.no_repeat && was_down)) {
                const MSG message{hot_key.window,
                                  WM_HOTKEY,
                                  static_cast<WPARAM>(hot_key.id),
                                  MAKELPARAM(modifiers, generic),
                                  GetTickCount(),
                                  desktop.cursor};
                if (ThreadQueue* queue = FindQueue(hot_key.thread)) PostLocked(*queue, message);
            }
            // A matching press ends here even if nothing was posted, so a suppressed repeat does
            // not reach the focus window as a key message. Releases are not matched and go on as
            // usual.
            return;
        }
    }
    const Window* foreground = FindWindow(desktop.foreground);
    ThreadQueue* queue = foreground != nullptr ? FindQueue(foreground->thread) : nullptr;
    if (queue == nullptr) return;
    const HWND target = queue->focus != nullptr ? queue->focus : desktop.foreground;
    // Bit 0 is a repeat count of 1, bits 16 to 23 the scan code, 24 the extended key, 29 Alt, 30
    // the key having been down, 31 a release. A first press with scan code 0x1E gives 0x001E0001.
    // Alt is read after the update, so its own release has bit 29 clear.
    const LPARAM details = 1 | (static_cast<LPARAM>(event.scan & 0xFF) << 16) |
                           (event.extended ? 1l << 24 : 0) |
                           (Down(desktop.keys, VK_MENU) ? 1l << 29 : 0) |
                           (was_down || event.up ? 1l << 30 : 0) | (event.up ? 1l << 31 : 0);
    // The key state of this moment travels with the message, since the desktop's state may have
    // moved on by the time the thread fetches it.
    queue->input.push_back(
        {MSG{target, kind, generic, details, GetTickCount(), desktop.cursor}, desktop.keys});
    Notify();
}

void InputThread() {
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    for (;;) {
        desktop.changed.wait(lock, [&] { return !desktop.input.empty(); });
        // The lock is released while hooks run, and the queue may then be empty although a batch
        // is still being worked on; this flag shows that it is.
        desktop.input_busy = true;
        const InputBatch batch = std::move(desktop.input.front());
        desktop.input.pop_front();
        // Runs with the lock held, so the action must not take it again.
        if (batch.pointer) batch.pointer(desktop);
        for (const KeyEvent& event : batch.keys) Handle(lock, event);
        desktop.input_busy = false;
        Notify();
    }
}

}  // namespace

namespace NarrixLayer {

namespace {

void Queue(InputBatch batch) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    // The flag is tested and set under the lock, so one thread is started however many callers
    // arrive together. The new thread waits for the lock until this function returns.
    if (!desktop.input_thread_started) {
        desktop.input_thread_started = true;
        std::thread(InputThread).detach();
    }
    // A batch enters the queue whole, so the events of one SendInput call are not mixed with those
    // of another.
    desktop.input.push_back(std::move(batch));
    Notify();
}

}  // namespace

void QueueInput(std::vector<KeyEvent> events) { Queue({std::move(events), nullptr}); }

void QueuePointer(std::function<void(Desktop&)> action) { Queue({{}, std::move(action)}); }

}  // namespace NarrixLayer

// Reads the desktop's state, which changes as the input thread handles events, whatever the caller
// has fetched; GetKeyState reads the calling thread's own copy.
SHORT GetAsyncKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    return Down(desktop.keys, static_cast<UINT>(key)) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const ThreadQueue* queue = FindQueue(GetCurrentThreadId());
    if (queue == nullptr) return 0;
    const BYTE state = queue->keys[static_cast<std::size_t>(key)];
    // A held key gives a negative value and the lowest bit is the toggle: held with the toggle on
    // is 0xFF81, released with it on is 1.
    return static_cast<SHORT>(((state & 0x80) != 0 ? 0xFF80 : 0) | (state & 0x01));
}

// Only queues the events; hooks, key state and messages follow on the input thread, possibly after
// this returns. The count returned includes entries that were skipped for not being keyboard
// input.
UINT SendInput(UINT count, LPINPUT inputs, int size) {
    if (size != static_cast<int>(sizeof(INPUT)) || (inputs == nullptr && count != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (Refused("SendInput")) return 0;
    std::vector<KeyEvent> events;
    for (UINT i = 0; i < count; ++i) {
        if (inputs[i].type != INPUT_KEYBOARD) continue;  // the layer has no mouse input
        const KEYBDINPUT& key = inputs[i].ki;
        const bool up = (key.dwFlags & KEYEVENTF_KEYUP) != 0;
        const bool extended = (key.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0;
        if ((key.dwFlags & KEYEVENTF_UNICODE) != 0) {
            // A Unicode event carries its character in the scan code field, under VK_PACKET.
            events.push_back({VK_PACKET, key.wScan, up, false, true, key.dwExtraInfo});
        } else {
            // Generic modifiers are turned into left or right keys here, so that SetKey updates
            // both the sided and the generic entry.
            events.push_back(
                {Sided(key.wVk, extended), key.wScan, up, extended, true, key.dwExtraInfo});
        }
    }
    if (!events.empty()) QueueInput(std::move(events));
    return count;
}

HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, HINSTANCE, DWORD thread) {
    DWORD error = 0;
    if (kind != WH_KEYBOARD_LL) {
        error = ERROR_INVALID_HOOK_FILTER;
    } else if (procedure == nullptr) {
        error = ERROR_INVALID_FILTER_PROC;
    } else if (thread != 0) {
        error = ERROR_GLOBAL_ONLY_HOOK;
    } else {
        error = Refusal("SetWindowsHookExW");
    }
    if (error != 0) {
        SetLastError(error);
        return nullptr;
    }
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const HHOOK handle = reinterpret_cast<HHOOK>(desktop.next_hook);
    desktop.next_hook += 2;
    // New hooks go to the front and are therefore called first. The calling thread is recorded
    // because RunChain calls the procedure there.
    desktop.hooks.insert(desktop.hooks.begin(), {handle, procedure, CurrentQueue().id});
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    // A chain already under way skips the hook from now on, since RunChain checks each one before
    // calling it.
    if (std::erase_if(desktop.hooks, [&](const LowLevelHook& h) { return h.handle == hook; }) ==
        0) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM first, LPARAM second) {
    const HookChain* chain = CurrentChain;
    // Outside a hook procedure there is no chain to continue. The handle argument is not used; the
    // position comes from CurrentChain.
    if (chain == nullptr) return 0;
    HookChain next = *chain;
    ++next.index;
    next.code = code;
    next.kind = first;
    // The event is copied from the caller's structure, so changes a hook made to it reach the next
    // one. With a null pointer the event goes on as this hook's chain holds it.
    if (second != 0) next.event = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(second);
    Desktop& desktop = TheDesktop();
    std::unique_lock<std::mutex> lock(desktop.lock);
    return RunChain(lock, std::move(next), false);
}

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT key) {
    if (Refused("RegisterHotKey")) return FALSE;
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    ThreadQueue& queue = CurrentQueue();
    if (window != nullptr) {
        const Window* target = FindWindow(window);
        if (target == nullptr || target->thread != queue.id) {
            SetLastError(target == nullptr ? ERROR_INVALID_WINDOW_HANDLE
                                           : ERROR_WINDOW_OF_OTHER_THREAD);
            return FALSE;
        }
    }
    // MOD_NOREPEAT is kept apart: Handle compares the stored modifiers with the keys held, and two
    // hotkeys differing only in this flag count as the same.
    const UINT plain = modifiers & ~MOD_NOREPEAT;
    for (const HotKey& taken : desktop.hot_keys) {
        // A combination is registered once for the whole desktop, which lets Handle stop at the
        // first match.
        if (taken.key == key && taken.modifiers == plain) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    }
    desktop.hot_keys.push_back({window, queue.id, id, plain, (modifiers & MOD_NOREPEAT) != 0, key});
    return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const DWORD thread = GetCurrentThreadId();
    const auto found =
        std::find_if(desktop.hot_keys.begin(), desktop.hot_keys.end(), [&](const HotKey& key) {
            return key.window == window && key.id == id &&
                   (window != nullptr || key.thread == thread);
        });
    if (found == desktop.hot_keys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    desktop.hot_keys.erase(found);
    return TRUE;
}
