// The library's only code: its entry point and EventSetInformation. The other ten exports are
// forwarders in QXL_ADV.def, resolved to ADVAPI32 by the system loader.
#include "QXL_ADV.h"

extern "C" {

// The entry point (the library links no C runtime): every notification is accepted.
BOOL WINAPI QXL_DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

ULONG WINAPI QXL_EventSetInformation(QXL_REGHANDLE, QXL_EVENT_INFO_CLASS, PVOID, ULONG) {
    return ERROR_NOT_SUPPORTED;
}

}  // extern "C"
