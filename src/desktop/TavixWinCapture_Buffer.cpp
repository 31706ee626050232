// The cut-paste buffer: the controller's private text store, and its way onto the clipboard.
#include <cstring>

#include "TavixWinCapture.h"

WCHAR Buffer[BUFFER_SIZE];
unsigned long long Used = 0;
LONG ImageOnClipboard = 0;

void EmptyBuffer() {
    Used = 0;
    Buffer[0] = 0;
    ImageOnClipboard = 0;
}

void AppendText(const WCHAR* text) { AppendTextUnits(text, ~0ull); }

void AppendTextUnits(const WCHAR* text, unsigned long long limit) {
    unsigned long long count = 0;
    while (count < limit && text[count] != 0) ++count;
    if (Used + count > BUFFER_SIZE - 1) {
        count = BUFFER_SIZE - 1 - Used;
        // Cut before a pair rather than through it: half of one makes the text unspeakable.
        if (count > 0 && IS_HIGH_SURROGATE(text[count - 1]) && IS_LOW_SURROGATE(text[count])) {
            --count;
        }
    }
    if (count == 0) return;
    std::memcpy(Buffer + Used, text, count * sizeof(WCHAR));
    Used += count;
    Buffer[Used] = 0;
}

BOOL CopyClipboard() {
    const SIZE_T bytes = static_cast<SIZE_T>((Used + 1) * sizeof(WCHAR));
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return FALSE;
    void* target = GlobalLock(memory);
    if (target == nullptr) {
        GlobalFree(memory);
        return FALSE;
    }
    std::memcpy(target, Buffer, bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(MainWindow)) {
        GlobalFree(memory);
        return FALSE;
    }
    if (!EmptyClipboard() || SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        CloseClipboard();
        GlobalFree(memory);
        return FALSE;
    }
    CancelAppend();  // the update this write causes is not the copy an append waits for
    CloseClipboard();
    TavixClipboardWritten();
    ImageOnClipboard = 0;
    return TRUE;
}
