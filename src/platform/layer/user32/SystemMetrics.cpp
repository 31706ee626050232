// The screen's size and work area, and the sizes of icons.
#include "../machinery/Desktop.h"
#include "User32.h"

using NarrixLayer::Desktop;
using NarrixLayer::TheDesktop;

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID second, UINT) {
    // The work area is the one setting answered, and the caller must pass room for a RECT. Other
    // actions fail with the same error as a null pointer.
    if (action != SPI_GETWORKAREA || second == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    *static_cast<RECT*>(second) = desktop.work_area;
    return TRUE;
}

int GetSystemMetrics(int index) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    // Sizes are differences of edges, so a screen from 100 to 900 is 800 wide.
    if (index == SM_CXSCREEN) return desktop.screen.right - desktop.screen.left;
    if (index == SM_CYSCREEN) return desktop.screen.bottom - desktop.screen.top;
    if (index == SM_CXICON || index == SM_CYICON) return 32;
    if (index == SM_CXSMICON || index == SM_CYSMICON) return 16;
    // An index not handled above gives 0.
    return 0;
}
