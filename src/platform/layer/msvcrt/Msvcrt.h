// The C runtime library of the layer: its thread start (Threads.cpp), and on Linux the start-up
// that calls the program's wWinMain (WinMain.cpp).
#pragma once

#include "../machinery/Types.h"

typedef unsigned(WINAPI* NarrixThreadProcedure)(void*);

// Starts procedure(argument) on a new thread and returns its handle (0 on failure, with errno
// set). A stack size of 0 takes the default; init_flag must be 0 (running at once). The thread's
// exit code is the procedure's result.
uintptr_t _beginthreadex(void* security, unsigned stack_size, NarrixThreadProcedure procedure,
                         void* argument, unsigned init_flag, unsigned* thread_id);

// The program's entry point, which the layer's main calls on Linux with the program's instance
// and its arguments after the first, joined by spaces.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);
