// The clipboard behind Clipboard.h: what each format holds, and the test side's access.
// Layer-internal.
#pragma once

#include <optional>
#include <vector>

#include "Clipboard.h"

namespace NarrixLayer {

// What the data handle of a format is.
enum class ClipboardData {
    Memory,       // movable global memory (the default: text, file drops, registered formats)
    Bitmap,       // an HBITMAP
    Unsupported,  // palettes, metafiles, owner display: SetClipboardData fails
};
ClipboardData ClipboardDataOf(UINT format);

// ---------------------------------------------------------------------------------------------
// The test side's access.

struct ClipboardState {
    std::vector<UINT> formats;  // in the order they were put there
    DWORD sequence = 0;
    HWND owner = nullptr;
    bool open = false;
    DWORD open_thread = 0;
    HWND open_window = nullptr;
    std::vector<HWND> listeners;
};
ClipboardState CurrentClipboard();
// The bytes of a format held in memory, as handed over; nothing when it is not there.
std::optional<std::vector<BYTE>> ClipboardBytes(UINT format);
// The CF_BITMAP bitmap the clipboard holds, or null.
HANDLE ClipboardBitmapHandle();
// Replaces the contents as another program does in one open-empty-set-close (the sequence
// advances twice over and the listeners are posted), with owner as the owner window (may be
// null); false, changing nothing, while some thread has the clipboard open.
bool PutOnClipboard(const std::vector<std::pair<UINT, std::vector<BYTE>>>& formats, HWND owner);
// Empties the clipboard, closes it and forgets every listener, without telling anyone.
void ResetClipboard();

}  // namespace NarrixLayer
