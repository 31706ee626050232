// The layer's clock, behind GetTickCount, timers, time-outs of sent messages and hooks. Real time
// since boot, or the test's clock when a test drives it.
#include "Clock.h"

#include <time.h>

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

}  // namespace NarrixLayer
