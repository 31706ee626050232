// What the layer's test side knows of file drops.
#pragma once

#include <cstdint>

namespace NarrixLayer {

// How many times DragQueryFileW has read a drop whole.
uint64_t DropReadings();

}  // namespace NarrixLayer
