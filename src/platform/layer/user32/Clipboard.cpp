// The desktop's clipboard: open/close ownership, formats, sequence number and listeners, and
// the text formats the system offers in one another's place.
#include <algorithm>
#include <mutex>
#include <string>

#include "../gdi32/GdiObjects.h"
#include "../kernel32/GlobalMemory.h"
#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"
#include "../machinery/Internal.h"
#include "ClipboardSystem.h"

namespace {

using NarrixLayer::ClipboardData;
using NarrixLayer::Refused;

struct FormatRule {
    UINT format;
    ClipboardData data;
};
// Formats not listed count as memory, so the table mainly names the exceptions; ClipboardDataOf
// searches it from the top.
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

// The input language the layer's keyboard has: English (United States).
constexpr DWORD kInputLocale = 0x0409;

// The text formats, in the order the synthesized ones are offered.
constexpr UINT kTextFormats[] = {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT};

bool IsText(UINT format) {
    return std::find(std::begin(kTextFormats), std::end(kTextFormats), format) !=
           std::end(kTextFormats);
}

// The origin decides what is dropped before a change, what may serve as the source of a
// conversion, and what CurrentClipboard reports.
enum class Origin {
    Program,      // put there by a program
    System,       // CF_LOCALE, added when the clipboard closed with text and no locale
    Synthesized,  // a text format converted from another on demand; no data until asked for
};

struct Entry {
    UINT format;
    // Null only in a synthesized entry that GetClipboardData has not filled yet. Otherwise the
    // entry owns the handle, and ReleaseData frees it.
    HANDLE data;
    Origin origin = Origin::Program;
};

// One lock guards every field. Messages to listeners are posted after it is released, from a copy
// of the list.
struct Board {
    std::mutex lock;
    DWORD open_thread = 0;  // 0: closed
    HWND open_window = nullptr;
    bool changed = false;  // since it was opened
    // The window that had the clipboard open when it was last emptied, or the one PutOnClipboard
    // was given. It stays the owner after the clipboard closes, until it is destroyed or the
    // contents are emptied again.
    HWND owner = nullptr;
    std::vector<Entry> entries;
    DWORD sequence = 1;
    std::vector<HWND> listeners;  // in the order they were added
};

// Declared ahead because TheBoard registers it, while its body needs TheBoard.
void ForgetWindow(HWND window);

Board& TheBoard() {
    // Outlives every thread that may still use it; hears of every window that goes from then on.
    static Board* board = [] {
        NarrixLayer::OnWindowGone(ForgetWindow);
        return new Board();
    }();
    return *board;
}

// Under the lock.
void Advance(Board& board) {
    // The number skips 0 when it wraps: after 0xFFFFFFFF comes 1.
    if (++board.sequence == 0) board.sequence = 1;
    board.changed = true;
}

// Frees by the kind of the format, which must be the kind the handle was accepted as. It leaves
// the entry itself alone, so the caller must remove or overwrite it at once, or the handle would
// be freed twice.
void ReleaseData(const Entry& entry) {
    if (entry.data == nullptr) return;
    switch (NarrixLayer::ClipboardDataOf(entry.format)) {
        case ClipboardData::Memory:
            NarrixLayer::FreeClipboardMemory(entry.data);
            break;
        case ClipboardData::Bitmap:
            NarrixLayer::DeleteClipboardBitmap(static_cast<HBITMAP>(entry.data));
            break;
        // Nothing to free: SetClipboardData and PutOnClipboard both turn such formats away, so no
        // entry holds one.
        case ClipboardData::Unsupported:
            break;
    }
}

void EmptyEntries(Board& board) {
    for (const Entry& entry : board.entries) ReleaseData(entry);
    board.entries.clear();
}

// Under the lock: the entry of the format, or null.
Entry* FindEntry(Board& board, UINT format) {
    // Each format has at most one entry, so the first match is the only one. The pointer leads
    // into the vector; adding or erasing entries may invalidate it.
    const auto found = std::find_if(board.entries.begin(), board.entries.end(),
                                    [&](const Entry& entry) { return entry.format == format; });
    return found != board.entries.end() ? &*found : nullptr;
}

// Under the lock, before a change: the synthesized formats go; the next close offers them anew.
void DropSynthesized(Board& board) {
    // Converted data goes along with the entry, so text derived from the old contents cannot
    // outlive them. A CF_LOCALE the system added stays, since its origin is System.
    std::erase_if(board.entries, [](const Entry& entry) {
        if (entry.origin != Origin::Synthesized) return false;
        ReleaseData(entry);
        return true;
    });
}

// Under the lock, as the clipboard closes after a change: text comes with the locale it was
// written in (the input language, unless a program gave one), and each text format missing is
// offered, after the formats the clipboard holds.
void OfferTextFormats(Board& board) {
    // Without any text there is neither a locale nor a conversion to offer; a clipboard holding
    // only a bitmap is left as it is.
    if (std::none_of(board.entries.begin(), board.entries.end(),
                     [](const Entry& entry) { return IsText(entry.format); })) {
        return;
    }
    if (FindEntry(board, CF_LOCALE) == nullptr) {
        // The DWORD is laid out low byte first: 0x0409 becomes 09 04 00 00.
        const std::vector<BYTE> locale = {kInputLocale & 0xFF, kInputLocale >> 8, 0, 0};
        HGLOBAL memory = NarrixLayer::NewClipboardMemory(locale);
        if (memory != nullptr) board.entries.push_back({CF_LOCALE, memory, Origin::System});
    }
    // After a program puts only CF_UNICODETEXT there, the entries end up as CF_UNICODETEXT,
    // CF_LOCALE, CF_TEXT, CF_OEMTEXT. The new ones carry no data, so nothing is converted unless
    // someone asks.
    for (const UINT format : kTextFormats) {
        if (FindEntry(board, format) == nullptr) {
            board.entries.push_back({format, nullptr, Origin::Synthesized});
        }
    }
}

// Closes the clipboard; the listeners to post WM_CLIPBOARDUPDATE to, if it changed.
std::vector<HWND> Close(Board& board) {
    // The caller holds the lock and has checked that the clipboard may be closed. The list is
    // returned as a copy, to be handed to PostUpdates once the lock is released.
    board.open_thread = 0;
    board.open_window = nullptr;
    const bool changed = board.changed;
    board.changed = false;
    // Opening and closing merely to read tells no listener. Offering the text formats below does
    // not go through Advance, so it neither moves the sequence number nor counts as a change.
    if (!changed) return {};
    OfferTextFormats(board);
    return board.listeners;
}

// The layer has one code page for ANSI and OEM text, whatever the locale: UTF-8. Conversion
// takes the whole entry, NULs included, and ends the text with a NUL if it has none.
std::vector<BYTE> ConvertText(UINT from, UINT to, const std::vector<BYTE>& bytes) {
    std::vector<BYTE> out;
    if (from == CF_UNICODETEXT) {
        // Units are read low byte first, so 41 00 is U+0041. An odd last byte is dropped: five
        // bytes give two units.
        std::u16string units(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        const std::string text = NarrixLayer::ToUTF8Lossy(units);
        out.assign(text.begin(), text.end());
    } else if (to == CF_UNICODETEXT) {
        const std::u16string units = NarrixLayer::FromUTF8Lossy(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        for (const char16_t unit : units) {
            out.push_back(static_cast<BYTE>(unit & 0xFF));
            out.push_back(static_cast<BYTE>(unit >> 8));
        }
    } else {
        // CF_TEXT and CF_OEMTEXT share one encoding here, so the bytes pass unchanged between
        // them.
        out = bytes;
    }
    const std::size_t unit = to == CF_UNICODETEXT ? 2 : 1;
    // Looks at the last whole unit, not the last byte: UTF-16 "A" is 41 00, which ends in a zero
    // byte but has no terminator, and becomes 41 00 00 00. The size is tested first, since empty
    // output has no last unit to look at; it becomes a lone NUL.
    if (out.size() < unit || std::any_of(out.end() - unit, out.end(), [](BYTE b) { return b; })) {
        out.insert(out.end(), unit, 0);
    }
    return out;
}

// Under the lock: what the synthesized format holds, converted from the text the clipboard has
// (Unicode text before the others, ANSI before OEM).
std::vector<BYTE> SynthesizedBytes(Board& board, UINT format) {
    for (const UINT from : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
        const Entry* source = FindEntry(board, from);
        // Only a program's entry can be the source. Another synthesized entry may still be without
        // data, and would at best be a conversion itself.
        if (from != format && source != nullptr && source->origin == Origin::Program) {
            return ConvertText(from, format, NarrixLayer::ClipboardMemoryBytes(source->data));
        }
    }
    return {};
}

// Outside the lock.
void PostUpdates(const std::vector<HWND>& listeners) {
    if (listeners.empty()) return;
    // Posting may change the thread's last error, so it is put back; a caller of CloseClipboard
    // sees no trace of the notifications.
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
        // The window leaves the list before Close copies it, so the update is not posted to the
        // window that is going.
        std::erase(board.listeners, window);
        if (board.owner == window) board.owner = nullptr;
        // Closing here is a normal close: changes made so far stay on the clipboard, text formats
        // are offered and the remaining listeners are told.
        if (board.open_thread != 0 && board.open_window == window) listeners = Close(board);
    }
    PostUpdates(listeners);
}

// A thread that ends with the clipboard open closes it.
struct ThreadEnd {
    DWORD thread;
    // Runs as the thread's local objects are destroyed. The comparison makes it harmless when the
    // thread has closed the clipboard, or another thread has it open by now.
    ~ThreadEnd() {
        Board& board = TheBoard();
        std::vector<HWND> listeners;
        {
            std::lock_guard<std::mutex> lock(board.lock);
            if (board.open_thread == thread) listeners = Close(board);
        }
        PostUpdates(listeners);
    }
};

// The thread-local object is built on the thread's first call; later calls leave it as it is, so
// each thread has one watcher however often it opens the clipboard.
void WatchThreadEnd(DWORD thread) { static thread_local ThreadEnd watch{thread}; }

// Under the lock: whether the calling thread has the clipboard open; sets the error if not.
bool OpenByCaller(const Board& board) {
    // Thread 0 means closed, so it is ruled out before the comparison.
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
        // The thread that has the clipboard open may open it again, which only replaces the window
        // it is open for. The changed flag is kept, so earlier changes are still announced at the
        // close.
        if (board.open_thread != 0 && board.open_thread != caller) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        board.open_thread = caller;
        board.open_window = new_owner;
    }
    // Reached only after a successful open, and outside the lock.
    WatchThreadEnd(caller);
    return TRUE;
}

BOOL CloseClipboard() {
    Board& board = TheBoard();
    std::vector<HWND> listeners;
    {
        std::lock_guard<std::mutex> lock(board.lock);
        if (!OpenByCaller(board)) return FALSE;
        // Checked before Close, while the entries are still those the program worked with. The
        // first locked block is enough to report; entries that are not memory are skipped because
        // their handles are of another kind.
        for (const Entry& entry : board.entries) {
            if (NarrixLayer::ClipboardDataOf(entry.format) == ClipboardData::Memory &&
                NarrixLayer::IsMemoryLocked(entry.data)) {
                NarrixLayer::Fault("CloseClipboard while memory the clipboard owns is locked");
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
    // Ownership passes to the opening window here, not in OpenClipboard. If A emptied the
    // clipboard earlier and B opens it now, B cannot set data until it has emptied it too.
    board.owner = board.open_window;
    // Counts as a change even if there was nothing to free, so the close will tell the listeners.
    Advance(board);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (Refused("SetClipboardData")) return nullptr;
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    if (!OpenByCaller(board)) return nullptr;
    // The null test is needed on its own: after opening with no window and emptying, owner and
    // open window are both null and would compare equal.
    if (board.open_window == nullptr || board.owner != board.open_window) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    if (format == 0) {
        error = ERROR_INVALID_PARAMETER;
    } else if (data == nullptr) {
        error = ERROR_NOT_SUPPORTED;
    } else {
        // The handle is taken over before the board is touched. If that fails, the old entry of
        // the format, the synthesized formats and the sequence number all stay as they were.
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
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    // Must come before FindEntry, for two reasons: erasing would invalidate the pointer it
    // returns, and a synthesized entry of this format must not be taken for one to replace. The
    // program's text is then appended in its own turn.
    DropSynthesized(board);
    if (Entry* same = FindEntry(board, format)) {
        // The old data is freed and the entry keeps its place in the order. A CF_LOCALE the system
        // had added becomes the program's this way.
        ReleaseData(*same);
        *same = {format, data, Origin::Program};
    } else {
        board.entries.push_back({format, data, Origin::Program});
    }
    Advance(board);
    return data;
}

HANDLE GetClipboardData(UINT format) {
    if (Refused("GetClipboardData")) return nullptr;
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    if (!OpenByCaller(board)) return nullptr;
    Entry* entry = FindEntry(board, format);
    if (entry == nullptr) {
        // Clears the error so that a null result for a missing format can be told from
        // ERROR_CLIPBOARD_NOT_OPEN.
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    if (entry->data == nullptr) {  // synthesized, asked for the first time
        // The result is kept in the entry, so later calls return the same handle until a change
        // drops it. If no memory could be made, the data stays null and the next call tries again.
        entry->data = NarrixLayer::NewClipboardMemory(SynthesizedBytes(board, format));
    }
    return entry->data;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    // The clipboard need not be open for this, and a synthesized format counts as available before
    // it has been converted.
    return FindEntry(board, format) != nullptr;
}

UINT EnumClipboardFormats(UINT format) {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    if (!OpenByCaller(board)) return 0;
    // Set before the returns below, so that a 0 at the end of the list is distinct from the 0 of a
    // clipboard not open.
    SetLastError(ERROR_SUCCESS);
    if (board.entries.empty()) return 0;
    if (format == 0) return board.entries.front().format;
    const auto found = std::find_if(board.entries.begin(), board.entries.end(),
                                    [&](const Entry& entry) { return entry.format == format; });
    // With only CF_UNICODETEXT set by a program, a walk from 0 gives 13, 16, 1, 7 and then 0. The
    // test for a following entry keeps the last format from reading past the end.
    return found != board.entries.end() && found + 1 != board.entries.end() ? (found + 1)->format
                                                                            : 0;
}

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
    // Each window is listed once, so one change posts it one message however often it was added.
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
    // The count of erased entries tells a window that was listening from one that was not.
    if (std::erase(board.listeners, window) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace NarrixLayer {

ClipboardState CurrentClipboard() {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    ClipboardState state;
    for (const Entry& entry : board.entries) {
        // Leaves out the locale the system added and the synthesized formats, so the list shows
        // just what was put there.
        if (entry.origin == Origin::Program) state.formats.push_back(entry.format);
    }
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
    const Entry* entry = FindEntry(board, format);
    if (entry == nullptr || ClipboardDataOf(format) != ClipboardData::Memory) return std::nullopt;
    // Converted afresh and not stored in the entry, so looking at the clipboard from here leaves
    // it unchanged.
    if (entry->origin == Origin::Synthesized) return SynthesizedBytes(board, format);
    return ClipboardMemoryBytes(entry->data);
}

HANDLE ClipboardBitmapHandle() {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    for (const Entry& entry : board.entries) {
        if (entry.format == CF_BITMAP) return entry.data;
    }
    return nullptr;
}

bool PutOnClipboard(const std::vector<std::pair<UINT, std::vector<BYTE>>>& formats, HWND owner) {
    Board& board = TheBoard();
    std::vector<HWND> listeners;
    {
        std::lock_guard<std::mutex> lock(board.lock);
        // Refuses even when the calling thread is the one that has it open. The lock is then held
        // through to the close, so no other thread sees a half-replaced clipboard.
        if (board.open_thread != 0) return false;
        std::vector<Entry> entries;
        for (const auto& [format, bytes] : formats) {
            HGLOBAL memory = ClipboardDataOf(format) == ClipboardData::Memory
                                 ? NewClipboardMemory(bytes)
                                 : nullptr;
            // All memory is made before the old contents are touched. A format that is not held in
            // memory, or a failed allocation, frees what was made so far and leaves the clipboard
            // as it was.
            if (memory == nullptr) {
                for (const Entry& made : entries) FreeClipboardMemory(made.data);
                return false;
            }
            entries.push_back({format, memory});
        }
        EmptyEntries(board);
        board.owner = owner;
        Advance(board);
        for (const Entry& entry : entries) {
            // The board was just emptied, so a match means the format occurs twice in the
            // argument: the later bytes win, at the earlier one's place.
            if (Entry* same = FindEntry(board, entry.format)) {
                FreeClipboardMemory(same->data);
                same->data = entry.data;
            } else {
                board.entries.push_back(entry);
            }
            // One step for the emptying and one for each format: from 5, two formats lead to 8.
            Advance(board);
        }
        // The clipboard was never marked open; Close is called for its other work, offering the
        // text formats and giving the listeners to post to.
        listeners = Close(board);
    }
    PostUpdates(listeners);
    return true;
}

void ResetClipboard() {
    Board& board = TheBoard();
    std::lock_guard<std::mutex> lock(board.lock);
    // The sequence number is neither advanced nor set back, so it goes on from its present value
    // after a reset.
    EmptyEntries(board);
    board.owner = nullptr;
    board.open_thread = 0;
    board.open_window = nullptr;
    board.changed = false;
    board.listeners.clear();
}

}  // namespace NarrixLayer
