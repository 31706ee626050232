// Time: Sleep, in real time, and GetTickCount on the layer's clock.
#include <sched.h>

#include <chrono>
#include <thread>

#include "../machinery/Clock.h"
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

DWORD GetTickCount() { return static_cast<DWORD>(NarrixLayer::ClockNow()); }
