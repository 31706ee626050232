// MessageBeep: no sound, but the test side hears of it.
#include "../machinery/Hooks.h"
#include "User32.h"

using NarrixLayer::InstalledHooks;
using NarrixLayer::LayerHooks;

BOOL MessageBeep(UINT type) {
    const LayerHooks* hooks = InstalledHooks();
    if (hooks != nullptr && hooks->beep != nullptr) hooks->beep(type);
    return TRUE;
}
