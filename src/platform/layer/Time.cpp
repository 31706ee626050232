// Sleep and the tick count.
#include <sched.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "Kernel32.h"

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Cutting to 32 bits wraps the count to 0 after 4294967296 ms, about 49.7 days; unsigned
    // subtraction of two readings still gives the elapsed time across one wrap.
    return static_cast<DWORD>(ms);
}
