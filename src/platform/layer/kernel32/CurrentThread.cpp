// What belongs to the calling thread alone: its id and its last error. Nothing here calls
// into the rest of the layer, so every part of it may call these.
#include <sys/syscall.h>
#include <unistd.h>

#include "Kernel32.h"

namespace {

thread_local DWORD LastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return LastError; }
void SetLastError(DWORD error) { LastError = error; }

DWORD GetCurrentThreadId() {
    static thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}
