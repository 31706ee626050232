// Global memory as the clipboard holds it. Layer-internal.
#pragma once

#include <vector>

#include "Types.h"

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

}  // namespace NarrixLayer
