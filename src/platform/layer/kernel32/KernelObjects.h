// What the layer's other parts and its test side know of kernel objects.
#pragma once

#include <string>

#include "../machinery/Types.h"

namespace NarrixLayer {

typedef unsigned(WINAPI* ThreadProcedure)(void*);

// Starts procedure(argument) on a new thread and returns its handle, which is signalled when the
// thread ends and holds the procedure's result as its exit code; a stack size of 0 takes the
// default. Null when no thread could start, with the system's error number in failure.
HANDLE StartThread(ThreadProcedure procedure, void* argument, unsigned stack_size,
                   unsigned* thread_id, int& failure);

// Other programs of the test side, for OpenProcess: the program file's path, and whether the
// process refuses to be queried (as an elevated program does).
void DefineProcess(DWORD id, const std::u16string& image, bool refuses_queries);
void ForgetProcess(DWORD id);

}  // namespace NarrixLayer
