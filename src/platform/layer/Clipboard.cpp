// The desktop's clipboard: open/close ownership, formats, sequence number and listeners.
#include <algorithm>
#include <mutex>

#include "ClipboardSystem.h"
#include "Desktop.h"
#include "GlobalMemory.h"
#include "Hooks.h"
#include "Kernel32.h"

namespace {

using NarrixLayer::ClipboardData;
using NarrixLayer::Refused;

// Models one clipboard shared by all threads of the process behind the Win32 calls. A writer opens
// it, empties it to become its owner, sets data format by format and closes it; changes only mark
// the Board, and the close hands back the listeners, which get WM_CLIPBOARDUPDATE once the lock is
// released. The end of the opening thread or window closes it the same way. The format decides how
// data is taken over and released. The NarrixLayer functions at the end read, fill or reset the
// Board directly, without opening it first.
struct FormatRule {
    UINT format;
    ClipboardData data;
};
// A format without a row counts as Memory, so one whose handle is not global memory needs a row
// here, or it would be taken and freed as memory.
constexpr FormatRule kFormatRules[] = {
    {CF_UNICODETEXT, ClipboardData::Memory},
    {CF_HDROP, ClipboardData::Memory},
    {CF_BITMAP, ClipboardData::Bitmap},
    {CF_DSPBITMAP, ClipboardData::Bitmap},
    {CF_METAFILEPICT, ClipboardData::Unsupported},
    {CF_PALETTE, ClipboardData::Unsupported},
    {CF_ENHMETAFILE, ClipboardData::Unsupported},
    {CF_OWNERDISPLAY, ClipboardData::Unsupported},
    {CF_DSPMETAFILEPICT, ClipboardData::Unsupported},
    {CF_DSPENHMETAFILE, ClipboardData::Unsupported},
};

// The board owns the handle. There is at most one entry per format, as both ways of adding data
// replace an entry that is already there.
struct Entry {
    UINT format;
    HANDLE data;
};

struct Board {
    std::mutex lock;
    DWORD open_thread = 0;  // 0: closed
    // Null also while a thread has it open without a window, so open_thread alone tells whether
    // the clipboard is open.
    HWND open_window = nullptr;
    bool changed = false;  // since it was opened
    // Outlasts the close: it is set when the clipboard is emptied or filled, and cleared when the
    // window goes or on a reset.
    HWND owner = nullptr;
    std::vector<Entry> entries;
    DWORD sequence = 1;
    std::vector<HWND> listeners;  // in the order they were added
};

void ForgetWindow(HWND window);

Board& TheBoard() {
    // Outlives every thread that may still use it; hears of every window that goes from then on.
    static Board* board = [] {
        // Runs in the initializer of a static, so ForgetWindow is registered once even if several
        // threads get here first.
        NarrixLayer::OnWindowGone(ForgetWindow);
        return new Board();
    }();
    return *board;
}

// Under the lock.
void Advance(Board& board) {
    // 0xFFFFFFFF is followed by 1: Windows returns 0 when the number cannot be read, so 0 must not
    // stand for a real state.
    if (++board.sequence == 0) board.sequence = 1;
    board.changed = true;
}

// Leaves the entry itself alone, so the caller must drop it or overwrite its handle under the same
// lock. Unsupported data has nothing to release, because it is refused before it can become an
// entry.
void ReleaseData(const Entry& entry) {
    switch (NarrixLayer::ClipboardDataOf(entry.format)) {
        case ClipboardData::Memory:
            NarrixLayer::FreeClipboardMemory(entry.data);
            break;
        case ClipboardData::Bitmap:
            NarrixLayer::DeleteClipboardBitmap(static_cast<HBITMAP>(entry.data));
            break;
        case ClipboardData::Unsupported:
            break;
    }
}

void EmptyEntries(Board& board) {
    for (const Entry& entry : board.entries) ReleaseData(entry);
    board.entries.clear();
}

// Closes the clipboard; the listeners to post WM_CLIPBOARDUPDATE to, if it changed.
std::vector<HWND> Close(Board& board) {
    board.open_thread = 0;
    board.open_window = nullptr;
    const bool changed = board.changed;
    board.changed = false;
    // A copy, because the list may change as soon as the caller lets go of the lock.
    return changed ? board.listeners : std::vector<HWND>();
}

// Outside the lock.
void PostUpdates(const std::vector<HWND>& listeners) {
    if (listeners.empty()) return;
    // A post can fail and set an error, for example when a listener has just been destroyed; the
    // caller of CloseClipboard must not see that as its own.
    const DWORD last_error = GetLastError();
    for (HWND listener : listeners) PostMessageW(listener, WM_CLIPBOARDUPDATE, 0, 0);
    SetLastError(last_error);
}

// A window that went listens no more, owns nothing, and the clipboard it had open is closed.
void ForgetWindow(HWND window) {
    Board& board = TheBoard();
    std::vector<HWND> listeners;
    {
        std::lock_guard<std::mutex> lock(board.lock);
        // Erased before Close copies the list, so no update is posted to the window that went.
        std::erase(board.listeners, window);
        if (board.owner == window) board.owner = nullptr;
        // The thread that opened it may live on; its next CloseClipboard then fails with
        // ERROR_CLIPBOARD_NOT_OPEN.
        if (board.open_thread != 0 && board.open_window == window) listeners = Close(board);
    }
    PostUpdates(listeners);
}

// A thread that ends with the clipboard open closes it.
struct ThreadEnd {
    DWORD thread;
    ~ThreadEnd() {
        Board& board = TheBoard();
        std::vector<HWND> listeners;
        {
            std::lock_guard<std::mutex> lock(board.lock);
            // Does nothing if the thread closed the clipboard properly or another thread has it
            // open by now.
            if (board.open_thread == thread) listeners = Close(board);
        }
        PostUpdates(listeners);
    }
};

// The thread_local object is made on a thread's first call and destroyed when that thread ends;
// later calls on the same thread change nothing.
void WatchThreadEnd(DWORD thread) { static thread_local ThreadEnd watch{thread}; }

// Under the lock: whether the calling thread has the clipboard open; sets the error if not.
bool OpenByCaller(const Board& board) {
    if (board.open_thread != 0 && board.open_thread == GetCurrentThreadId()) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

}  // namespace

namespace NarrixLayer {

ClipboardData ClipboardDataOf(UINT format) {
    for (const FormatRule& rule : kFormatRules) {
        if (rule.format == format) return rule.data;
    }
    return ClipboardData::Memory;
}

}  // namespace NarrixLayer

BOOL OpenClipboard(HWND new_owner) {
    if (Refused("OpenClipboard")) return FALSE;
    if (new_owner != nullptr && !IsWindow(new_owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DWORD caller = GetCurrentThreadId();
    Board& board = TheBoard();
    {
        std::lock_guard<std::mutex> lock(board.lock);
        // The same thread may open it again. That only replaces the window; opens are not counted,
        // so a single CloseClipboard ends them all.
        if (board.open_thread != 0 && board.open_thread != caller) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        board.open_thread = caller;
        board.open_window = new_owner;
    }
    WatchThreadEnd(caller);
    return TRUE;
}

BOOL CloseClipboard() {
    Board& board = TheBoard();
    std::vector<HWND> listeners;
    {
        std::lock_guard<std::mutex> lock(board.lock);
        if (!OpenByCaller(board)) return FALSE;
        for (const Entry& entry : board.entries) {
            if (NarrixLayer::ClipboardDataOf(entry.format) == ClipboardData::Memory &&
                NarrixLayer::IsMemoryLocked(entry.data)) {
                NarrixLayer::Fault("CloseClipboard while memory the clipboard owns is locked");
                // One close reports at most one locked block.
                break;
            }
        }
        listeners = Close(board);
    }
    PostUpdates(listeners);
    return TRUE;
}

BOOL EmptyClipboard() {
    if (Refused("EmptyClipboard")) return FALSE;
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    if (!OpenByCaller(board)) return FALSE;
    EmptyEntries(board);
    // After OpenClipboard(nullptr) this leaves no owner, and SetClipboardData then refuses.
    board.owner = board.open_window;
    Advance(board);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (Refused("SetClipboardData")) return nullptr;
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    if (!OpenByCaller(board)) return nullptr;
    // The window that has it open must also be the owner. If A emptied the clipboard and B opens
    // it without emptying, B is refused, while A may open it again later and add formats to what
    // is there.
    if (board.open_window == nullptr || board.owner != board.open_window) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    if (format == 0) {
        error = ERROR_INVALID_PARAMETER;
    } else if (data == nullptr) {
        // In Windows a null handle promises the data for later; that delayed rendering is not
        // offered here.
        error = ERROR_NOT_SUPPORTED;
    } else {
        switch (NarrixLayer::ClipboardDataOf(format)) {
            case ClipboardData::Memory:
                error = NarrixLayer::GiveMemoryToClipboard(data);
                break;
            case ClipboardData::Bitmap:
                error = NarrixLayer::TakeBitmapForClipboard(static_cast<HBITMAP>(data));
                break;
            case ClipboardData::Unsupported:
                error = ERROR_NOT_SUPPORTED;
                break;
        }
    }
    // Checked before the old entry is touched, so a refused handle leaves the earlier data of that
    // format in place.
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    const auto same = std::find_if(board.entries.begin(), board.entries.end(),
                                   [&](const Entry& entry) { return entry.format == format; });
    if (same != board.entries.end()) {
        ReleaseData(*same);
        // Replaced in place, so the format keeps its position in the list.
        same->data = data;
    } else {
        board.entries.push_back({format, data});
    }
    Advance(board);
    return data;
}

// The handle still belongs to the clipboard: the caller must not free it, and it goes when the
// clipboard is emptied or the format is set again.
HANDLE GetClipboardData(UINT format) {
    if (Refused("GetClipboardData")) return nullptr;
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    if (!OpenByCaller(board)) return nullptr;
    for (const Entry& entry : board.entries) {
        if (entry.format == format) return entry.data;
    }
    // Lets a caller tell a format that is absent from a clipboard that is not open, since both
    // return null.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    return std::any_of(board.entries.begin(), board.entries.end(),
                       [&](const Entry& entry) { return entry.format == format; });
}

// Needs no open clipboard, and moves with each change rather than at the close: from 1, emptying
// gives 2 and one SetClipboardData gives 3, while the writer still has it open.
DWORD GetClipboardSequenceNumber() {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    return board.sequence;
}

HWND GetClipboardOwner() {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    return board.owner;
}

BOOL AddClipboardFormatListener(HWND window) {
    if (Refused("AddClipboardFormatListener")) return FALSE;
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    // Adding a window twice succeeds but lists it once, so it gets one update per close.
    if (std::find(board.listeners.begin(), board.listeners.end(), window) ==
        board.listeners.end()) {
        board.listeners.push_back(window);
    }
    return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND window) {
    if (Refused("RemoveClipboardFormatListener")) return FALSE;
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    // A valid window that was not listening is an error, unlike adding one twice.
    if (std::erase(board.listeners, window) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace NarrixLayer {

// A copy taken under one lock, so its fields agree with each other even while other threads change
// the clipboard.
ClipboardState CurrentClipboard() {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    ClipboardState state;
    for (const Entry& entry : board.entries) state.formats.push_back(entry.format);
    state.sequence = board.sequence;
    state.owner = board.owner;
    state.open = board.open_thread != 0;
    state.open_thread = board.open_thread;
    state.open_window = board.open_window;
    state.listeners = board.listeners;
    return state;
}

std::optional<std::vector<BYTE>> ClipboardBytes(UINT format) {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    for (const Entry& entry : board.entries) {
        // A bitmap format gives nullopt even when present, as its handle is not memory that could
        // be read as bytes.
        if (entry.format == format && ClipboardDataOf(format) == ClipboardData::Memory) {
            return ClipboardMemoryBytes(entry.data);
        }
    }
    return std::nullopt;
}

HANDLE ClipboardBitmapHandle() {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    for (const Entry& entry : board.entries) {
        // The board keeps ownership, so the handle is good only until the bitmap is replaced or
        // emptied.
        if (entry.format == CF_BITMAP) return entry.data;
    }
    return nullptr;
}

bool PutOnClipboard(const std::vector<std::pair<UINT, std::vector<BYTE>>>& formats, HWND owner) {
    Board& board = TheBoard();
    std::vector<HWND> listeners;
    {
        std::lock_guard<std::mutex> lock(board.lock);
        // Refuses while any thread has it open, the calling one included.
        if (board.open_thread != 0) return false;
        // All blocks are made before the board is touched: if one fails or a format is not Memory,
        // those already made are freed and the old contents stay.
        std::vector<Entry> entries;
        for (const auto& [format, bytes] : formats) {
            HGLOBAL memory = ClipboardDataOf(format) == ClipboardData::Memory
                                 ? NewClipboardMemory(bytes)
                                 : nullptr;
            if (memory == nullptr) {
                for (const Entry& made : entries) FreeClipboardMemory(made.data);
                return false;
            }
            entries.push_back({format, memory});
        }
        EmptyEntries(board);
        board.owner = owner;
        // One step for the emptying and one for each format below: two formats move the sequence
        // by 3, yet the listeners get a single update.
        Advance(board);
        for (const Entry& entry : entries) {
            const auto same =
                std::find_if(board.entries.begin(), board.entries.end(),
                             [&](const Entry& e) { return e.format == entry.format; });
            // Happens when the input names a format twice: the later bytes win and the earlier
            // block is freed.
            if (same != board.entries.end()) {
                FreeClipboardMemory(same->data);
                same->data = entry.data;
            } else {
                board.entries.push_back(entry);
            }
            Advance(board);
        }
        // The clipboard was not open; Close serves here to clear the changed flag and fetch the
        // listeners.
        listeners = Close(board);
    }
    PostUpdates(listeners);
    return true;
}

// Posts no update, even if the clipboard was open with changes. The sequence is kept, so numbers
// read before the reset are not handed out again right after it.
void ResetClipboard() {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    EmptyEntries(board);
    board.owner = nullptr;
    board.open_thread = 0;
    board.open_window = nullptr;
    board.changed = false;
    board.listeners.clear();
}

}  // namespace NarrixLayer
