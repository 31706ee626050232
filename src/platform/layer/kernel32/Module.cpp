// The running program: its instance and its file name.
#include "Module.h"

#include <unistd.h>

#include <string>

#include "../machinery/Hooks.h"
#include "../machinery/Internal.h"
#include "Kernel32.h"

namespace {

// Gives the running program's path in the form Windows callers expect. The path comes from an
// installed hook if that supplies one, otherwise from the /proc/self/exe link, and
// GetModuleFileNameW converts it to UTF-16 and copies it into the caller's buffer. Each way out of
// that call sets the last error, success included.
std::string ProgramFile() {
    std::string path;
    const NarrixLayer::LayerHooks* hooks = NarrixLayer::InstalledHooks();
    if (hooks != nullptr && hooks->program_file != nullptr && hooks->program_file(path)) {
        return path;
    }
    path.resize(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        // readlink cuts a long path without an error, so a result that fills the buffer may be
        // incomplete; the buffer doubles (256, 512, ...) until there is room to spare.
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

namespace NarrixLayer {

// An opaque value at the usual load address of a program.
HINSTANCE ProgramInstance() { return reinterpret_cast<HINSTANCE>(uintptr_t{0x140000000}); }

}  // namespace NarrixLayer

DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size) {
    if (module != nullptr && module != NarrixLayer::ProgramInstance()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::string path = ProgramFile();
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::optional<std::u16string> wide = NarrixLayer::FromUTF8(path);
    if (!wide) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (size == 0 || file_name == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminating zero needs a place too: a path of 10 units fits a size of 11, while a size
    // of 10 gets 9 units, the zero and a return value of 10.
    if (wide->size() < size) {
        wide->copy(file_name, wide->size());
        file_name[wide->size()] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(wide->size());
    }
    wide->copy(file_name, size - 1);
    file_name[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
