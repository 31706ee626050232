// Heap bytes held by the program, counted by the replaced global operator new and delete of
// allocation_counter.cpp: the usable size of every live allocation made through them.
#pragma once

#include <cstddef>

std::size_t LiveHeapBytes();

// The most LiveHeapBytes has reached since the last ResetPeakHeapBytes.
std::size_t PeakHeapBytes();
void ResetPeakHeapBytes();
