// The bitmap seam of the clipboard for a layer without GDI: no handle is a bitmap there, so
// SetClipboardData refuses every CF_BITMAP. The GDI part of the layer replaces this file with
// its own definitions.
#include "ClipboardSystem.h"

namespace NarrixLayer {

DWORD TakeBitmapForClipboard(HBITMAP /*bitmap*/) { return ERROR_INVALID_HANDLE; }

void DeleteClipboardBitmap(HBITMAP /*bitmap*/) {}

}  // namespace NarrixLayer
