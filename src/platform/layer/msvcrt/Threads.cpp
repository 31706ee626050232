// _beginthreadex over the threads of KERNEL32, with the runtime library's errno for failures.
#include <cerrno>

#include "../kernel32/KernelObjects.h"
#include "../machinery/Hooks.h"
#include "Msvcrt.h"

// Checks the arguments, asks the Refusal hook and then starts the thread through StartThread,
// turning a failure at each stage into errno and a result of 0.
uintptr_t _beginthreadex(void*, unsigned stack_size, NarrixThreadProcedure procedure,
                         void* argument, unsigned init_flag, unsigned* thread_id) {
    if (procedure == nullptr || init_flag != 0) {
        errno = EINVAL;
        return 0;
    }
    if (NarrixLayer::Refusal("_beginthreadex") != 0) {
        errno = EAGAIN;
        return 0;
    }
    int failure = 0;
    const HANDLE handle =
        NarrixLayer::StartThread(procedure, argument, stack_size, thread_id, failure);
    if (handle == nullptr) {
        // StartThread's own failure code becomes errno unchanged, and only when no handle came
        // back.
        errno = failure;
        return 0;
    }
    return reinterpret_cast<uintptr_t>(handle);
}
