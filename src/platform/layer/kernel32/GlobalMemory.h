// Global memory as the clipboard holds it. Layer-internal.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "../machinery/Types.h"

namespace NarrixLayer {

// The memory passes to the clipboard: ERROR_SUCCESS, or the error SetClipboardData fails with
// (no memory, or memory that is not movable or already the clipboard's, which is reported as a
// fault); the memory stays the program's then.
DWORD GiveMemoryToClipboard(HGLOBAL memory);
// Frees memory the clipboard owns; a change since it was handed over is reported as a fault.
void FreeClipboardMemory(HGLOBAL memory);
// New movable memory owned by the clipboard, holding the bytes (another program's data).
HGLOBAL NewClipboardMemory(const std::vector<BYTE>& bytes);
// The bytes of memory the clipboard owns, as they were handed over.
std::vector<BYTE> ClipboardMemoryBytes(HGLOBAL memory);
bool IsMemoryLocked(HGLOBAL memory);

// The layer's own reading of memory, counting no lock: read gets the bytes (null for discarded
// memory, with size 0) under the heap's lock, and must not call global memory functions. The
// stamp names the contents: no other memory, and no later contents of this memory, has the same
// one; it is 0 when the contents can change unseen (fixed memory, or movable memory that is
// locked now). False, with ERROR_INVALID_HANDLE, when the handle names no memory; call names
// the caller in a fault.
using MemoryReader = std::function<void(const BYTE* bytes, SIZE_T size, uint64_t stamp)>;
bool ReadMemory(HGLOBAL memory, const char* call, const MemoryReader& read);

// The test side's access: how many records the heap keeps (live memory, and the handles the
// clipboard freed last, remembered to name a fault).
std::size_t HeapRecords();

}  // namespace NarrixLayer
