// QXL_ADV.dll presents eleven ADVAPI32 functions under their own names: ten are forwarded by its
// export table to the system's ADVAPI32, and EventSetInformation is answered here, always with
// ERROR_NOT_SUPPORTED. It is a library for clients that are linked against it in place of
// ADVAPI32; the library holds no state.
#pragma once

#include "win32.h"

// Event-provider registration handle, as wide as the system's.
typedef ULONGLONG QXL_REGHANDLE;

// Provider-information classes, with the system's values.
enum QXL_EVENT_INFO_CLASS : ULONG {
    QXL_EventProviderBinaryTrackInfo = 0,
    QXL_EventProviderSetTraits = 1,
    QXL_EventProviderUseDescriptorType = 2,
    QXL_MaxEventInfo = 3,
};

extern "C" {

// Exported as EventSetInformation. Reads none of its arguments, leaves the registration and
// the last-error value as they are, and returns ERROR_NOT_SUPPORTED (50).
ULONG WINAPI QXL_EventSetInformation(QXL_REGHANDLE RegHandle, QXL_EVENT_INFO_CLASS InformationClass,
                                     PVOID EventInformation, ULONG InformationLength);

}  // extern "C"
