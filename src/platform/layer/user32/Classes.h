// Window classes, for the creation of windows (Classes.cpp).
#pragma once

#include <string_view>

#include "../machinery/Desktop.h"

namespace NarrixLayer {

// Under the lock. Registers the system's classes once; before any class is looked up.
void RegisterSystemClasses(Desktop& desktop);
// Under the lock. The class of the name registered for the instance, else the system's class of
// the name; null when there is neither.
const WindowClass* FindClass(Desktop& desktop, HINSTANCE instance, std::u16string_view name);

}  // namespace NarrixLayer
