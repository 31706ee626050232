// What the layer's other parts know of the running program's module.
#pragma once

#include "../machinery/Types.h"

namespace NarrixLayer {

// The running program's instance handle (what GetModuleHandleW(nullptr) gives).
HINSTANCE ProgramInstance();

}  // namespace NarrixLayer
