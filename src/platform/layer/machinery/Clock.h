// The layer's clock: real milliseconds since boot, or the test's clock when a test drives it.
#pragma once

#include <cstdint>

namespace NarrixLayer {

uint64_t ClockNow();
bool ClockIsDriven();

}  // namespace NarrixLayer
