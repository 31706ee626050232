// The layer's clock: GetTickCount, timers, time-outs of sent messages and hooks. Real time since
// boot, or the test's clock when a test drives it.
#include <time.h>

#include "../kernel32/Kernel32.h"
#include "Desktop.h"
#include "Hooks.h"

namespace NarrixLayer {

uint64_t ClockNow() {
    uint64_t driven = 0;
    const LayerHooks* hooks = InstalledHooks();
    if (hooks != nullptr && hooks->clock != nullptr && hooks->clock(driven)) return driven;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool ClockIsDriven() {
    uint64_t driven = 0;
    const LayerHooks* hooks = InstalledHooks();
    return hooks != nullptr && hooks->clock != nullptr && hooks->clock(driven);
}

void ClockMoved() { NotifyDesktop(); }

void WaitLocked(std::unique_lock<std::mutex>& lock, uint64_t deadline) {
    Desktop& desktop = TheDesktop();
    if (deadline == kNoDeadline || ClockIsDriven()) {
        desktop.changed.wait(lock);  // a driven clock moves only with a notification
        return;
    }
    const uint64_t now = ClockNow();
    if (deadline <= now) return;
    desktop.changed.wait_for(lock, std::chrono::milliseconds(deadline - now));
}

}  // namespace NarrixLayer

DWORD GetTickCount() { return static_cast<DWORD>(NarrixLayer::ClockNow()); }
