// Module handles: the program and the USER32 functions looked up by name.
#include <cstring>

#include "../machinery/Hooks.h"
#include "../machinery/Internal.h"
#include "../user32/Clipboard.h"
#include "Kernel32.h"
#include "Module.h"

using NarrixLayer::Refused;

namespace {

// An opaque value at the usual load address of a system library.
const HMODULE kUser32 = reinterpret_cast<HMODULE>(uintptr_t{0x180000000});

// Through void (*)(), the type that stands for any function.
template <typename Function>
FARPROC Address(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

struct Export {
    const char* name;
    FARPROC address;
};
const Export kUser32Exports[] = {
    {"AddClipboardFormatListener", Address(&AddClipboardFormatListener)},
    {"RemoveClipboardFormatListener", Address(&RemoveClipboardFormatListener)},
};

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR module_name) {
    if (Refused("GetModuleHandleW")) return nullptr;
    if (module_name == nullptr) return NarrixLayer::ProgramInstance();
    const std::u16string name = NarrixLayer::FoldCase(module_name);
    if (name == u"USER32.DLL" || name == u"USER32") return kUser32;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (Refused("GetProcAddress")) return nullptr;
    if (module != nullptr && module != NarrixLayer::ProgramInstance() && module != kUser32) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A name whose pointer value fits in 16 bits is an ordinal.
    const bool by_name = reinterpret_cast<uintptr_t>(name) > 0xFFFF;
    if (module == kUser32 && by_name) {
        for (const Export& entry : kUser32Exports) {
            if (std::strcmp(entry.name, name) != 0) continue;
            if (Refused((std::string("GetProcAddress:") + name).c_str())) return nullptr;
            return entry.address;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}
