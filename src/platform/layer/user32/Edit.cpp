// "Edit": a text field with a caret and a selection, changed by the user's typing within its text
// limit and by the program. The text is the window's text; the caret, the selection's other end
// and the limit are its control state. Lines of a multi-line field end with CR LF.
#include <algorithm>
#include <string>

#include "../gdi32/GdiObjects.h"
#include "../kernel32/Kernel32.h"
#include "Clipboard.h"
#include "Controls.h"

namespace {

using namespace NarrixLayer;

constexpr std::u16string_view kLineEnd = u"\r\n";

// A working copy of one edit window. Read fills it under the desktop lock, the functions below
// change it without the lock, and Write stores it back. Positions count UTF-16 units from the
// start of the text.
struct Field {
    std::u16string text;
    ControlState state;
    DWORD style = 0;
    HFONT font = nullptr;

    bool multiline() const { return (style & ES_MULTILINE) != 0; }
    // The anchor may lie before or after the caret, so code that needs the selection's range takes
    // it from low and high.
    std::size_t low() const { return std::min(state.anchor, state.caret); }
    std::size_t high() const { return std::max(state.anchor, state.caret); }
    // Clamps the caret to the text. Without extend the anchor follows it, which leaves an empty
    // selection.
    void Place(std::size_t caret, bool extend) {
        state.caret = std::min(caret, text.size());
        if (!extend) state.anchor = state.caret;
    }
    // In a single-line field CR LF is no line end, just two units. The position must not exceed
    // the text's size, or compare throws.
    bool LineEndAt(std::size_t at) const {
        return multiline() && text.compare(at, kLineEnd.size(), kLineEnd) == 0;
    }
    std::size_t LineStart(std::size_t at) const {
        if (!multiline()) return 0;
        // The search starts two units back so that it finds a line end lying wholly before the
        // position; below 2 there is no room for one and the subtraction would wrap. In "ab\r\ncd"
        // position 5 searches from 3, finds 2 and returns 4.
        const std::size_t found = at < 2 ? std::u16string::npos : text.rfind(kLineEnd, at - 2);
        return found == std::u16string::npos ? 0 : found + kLineEnd.size();
    }
    // A position right at a line end returns itself. On the last line the result is the text's
    // size, which callers take to mean that no line follows.
    std::size_t LineEnd(std::size_t at) const {
        if (!multiline()) return text.size();
        const std::size_t found = text.find(kLineEnd, at);
        return found == std::u16string::npos ? text.size() : found;
    }
    std::size_t Before(std::size_t at) const {
        if (at == 0) return 0;
        // A CR LF pair is crossed as one step, so the caret does not stop between its halves: in
        // "ab\r\ncd" position 4 goes to 2.
        return at >= 2 && LineEndAt(at - 2) ? at - 2 : at - 1;
    }
    std::size_t After(std::size_t at) const {
        if (at >= text.size()) return text.size();
        return LineEndAt(at) ? at + 2 : at + 1;
    }
};

bool Read(HWND window, Field& field) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const Window* found = FindWindow(window);
    if (found == nullptr) return false;
    field.text = found->text;
    field.state = found->control;
    // The text may have become shorter since these positions were stored, as after WM_SETTEXT.
    // Clamping keeps the later substr, compare and erase calls within it.
    field.state.anchor = std::min(field.state.anchor, field.text.size());
    field.state.caret = std::min(field.state.caret, field.text.size());
    field.style = found->style;
    field.font = found->font;
    return true;
}

// The control state is stored on each call, the text only when the caller changed it. A window
// that is gone is passed over silently.
void Write(HWND window, const Field& field, bool text_changed) {
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        Window* found = FindWindow(window);
        if (found == nullptr) return;
        if (text_changed) found->text = field.text;
        found->control = field.state;
    }
    // Done after the block above has released the lock.
    if (text_changed) InvalidateRect(window, nullptr, TRUE);
}

// Replaces the selection; within the limit the whole replacement or, unless it must go whole,
// as much of it as fits. The number of units inserted, or -1 when nothing could be.
long Replace(Field& field, std::u16string_view replacement, bool whole) {
    const std::size_t low = field.low(), high = field.high();
    const std::size_t kept = field.text.size() - (high - low);
    // A limit below what is kept leaves no room instead of wrapping. With 10 units, 3 of them
    // selected, and a limit of 9, 7 are kept and 2 fit.
    const std::size_t room = field.state.limit > kept ? field.state.limit - kept : 0;
    std::size_t count = std::min(replacement.size(), room);
    // Typing asks for the whole, so Enter with one unit of room inserts nothing rather than a lone
    // CR.
    if (whole && count < replacement.size()) count = 0;
    // Nothing selected and nothing to insert leaves the field as it was. With a selection the code
    // goes on and removes it, even if no unit of the replacement fits.
    if (count < replacement.size() && count == 0 && low == high) return -1;
    field.text.replace(low, high - low, replacement.substr(0, count));
    field.Place(low + count, false);
    // Any shortfall gives -1, also when a part went in, so callers can report EN_MAXTEXT.
    return count < replacement.size() ? -1 : static_cast<long>(count);
}

// After a change by the user: the parent hears of it, and of a refused insertion.
void Changed(HWND window, const Field& field, bool refused) {
    // The text is stored first, so a parent that reads it on either notification gets the new one.
    Write(window, field, true);
    if (refused) NotifyParent(window, EN_MAXTEXT);
    NotifyParent(window, EN_CHANGE);
}

// Deletes the selection or, when it is empty, first stretches it by one step: forward for Delete,
// backward for Backspace. A CR LF pair goes as one.
void Remove(HWND window, Field& field, bool forward) {
    if (field.low() == field.high()) {
        if (forward)
            field.state.caret = field.After(field.state.caret);
        else
            field.state.anchor = field.Before(field.state.anchor);
        // At the start or end of the text there was nothing to take in, so the parent hears
        // nothing.
        if (field.low() == field.high()) return;
    }
    field.text.erase(field.low(), field.high() - field.low());
    // The erase does not touch anchor or caret, so low still gives the place where the deleted
    // text began.
    field.Place(field.low(), false);
    Changed(window, field, false);
}

void Type(HWND window, Field& field, char16_t character) {
    std::u16string_view typed(&character, 1);
    if (character == u'\r' || character == u'\n') {
        if (!field.multiline()) return;
        // Either character alone becomes the full pair, since the line functions recognise only CR
        // LF.
        typed = kLineEnd;
    } else if (character == u'\t') {
        if (!field.multiline()) return;
    } else if (character < 0x20 || character == 0x7F) {
        return;  // other control characters type nothing
    }
    const std::size_t before = field.text.size();
    const bool refused = Replace(field, typed, true) < 0;
    // An unchanged size means that the refused character altered nothing, so EN_MAXTEXT goes out
    // without EN_CHANGE. If a selection was removed all the same, Changed sends both.
    if (refused && field.text.size() == before) {
        Write(window, field, false);
        NotifyParent(window, EN_MAXTEXT);
        return;
    }
    Changed(window, field, refused);
}

void Move(HWND window, Field& field, UINT key) {
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const std::size_t caret = field.state.caret;
    // The column is computed afresh for each key, so passing through a shorter line with Up or
    // Down loses the wider column.
    const std::size_t column = caret - field.LineStart(caret);
    std::size_t to = caret;
    switch (key) {
        case VK_LEFT:
            to = field.Before(caret);
            break;
        case VK_RIGHT:
            to = field.After(caret);
            break;
        case VK_HOME:
            to = control ? 0 : field.LineStart(caret);
            break;
        case VK_END:
            to = control ? field.text.size() : field.LineEnd(caret);
            break;
        case VK_UP: {
            const std::size_t start = field.LineStart(caret);
            if (start == 0) break;
            const std::size_t previous = field.LineStart(start - kLineEnd.size());
            // The line before ends two units ahead of this line's start, and the column is cut to
            // its length. In "ab\r\ncdef" with the caret at 8, start is 4, column 4 and previous
            // 0, so the caret goes to 2.
            to = std::min(previous + column, start - kLineEnd.size());
            break;
        }
        case VK_DOWN: {
            const std::size_t end = field.LineEnd(caret);
            // On the last line the caret stays where it is; Place below still drops the selection
            // unless Shift is held.
            if (end == field.text.size()) break;
            const std::size_t next = end + kLineEnd.size();
            to = std::min(next + column, field.LineEnd(next));
            break;
        }
        default:
            return;
    }
    field.Place(to, shift);
    Write(window, field, false);
}

// The caret where the user clicked: the nearest boundary between characters on that line.
void Click(HWND window, Field& field, LPARAM point) {
    const SIZE cell = FontCell(field.font);
    // The coordinates are signed 16-bit values, so a point left of or above the window comes out
    // negative and counts as 0.
    const LONG x = std::max<LONG>(static_cast<SHORT>(LOWORD(point)), 0);
    const LONG y = std::max<LONG>(static_cast<SHORT>(HIWORD(point)), 0);
    std::size_t start = 0;
    if (field.multiline()) {
        for (LONG line = y / cell.cy; line > 0; --line) {
            const std::size_t end = field.LineEnd(start);
            // A click below the last line counts as one on the last line.
            if (end == field.text.size()) break;
            start = end + kLineEnd.size();
        }
    }
    // Adding half a cell rounds to the nearer boundary: with cells 8 wide, x 11 gives column 1 and
    // x 12 gives column 2.
    const std::size_t column = static_cast<std::size_t>((x + cell.cx / 2) / cell.cx);
    field.Place(std::min(start + column, field.LineEnd(start)), false);
    Write(window, field, false);
}

// The selection onto the clipboard as Unicode text; false when nothing was put there.
bool Copy(HWND window, const Field& field) {
    // Password text is not handed out. WM_CUT relies on the false result to leave the field alone.
    if (field.low() == field.high() || (field.style & ES_PASSWORD) != 0) return false;
    const std::u16string selected = field.text.substr(field.low(), field.high() - field.low());
    const SIZE_T bytes = (selected.size() + 1) * sizeof(char16_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return false;
    auto* target = static_cast<char16_t*>(GlobalLock(memory));
    if (target == nullptr) {
        GlobalFree(memory);
        return false;
    }
    std::copy(selected.begin(), selected.end(), target);
    target[selected.size()] = 0;
    GlobalUnlock(memory);
    if (!OpenClipboard(window)) {
        GlobalFree(memory);
        return false;
    }
    // Once SetClipboardData succeeds the memory belongs to the clipboard and must not be freed
    // here; until then this function owns it and frees it on failure.
    const bool placed = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(memory);
    return placed;
}

// The clipboard's Unicode text in place of the selection, as much as the limit lets in.
void Paste(HWND window, Field& field) {
    if (!OpenClipboard(window)) return;
    std::u16string text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* locked = static_cast<const char16_t*>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    }
    // The text has been copied out by now, as the data belongs to the clipboard. Closing comes
    // before the change, so the parent's handlers run with the clipboard closed.
    CloseClipboard();
    if (text.empty()) return;
    const bool refused = Replace(field, text, false) < 0;
    Changed(window, field, refused);
}

}  // namespace

namespace NarrixLayer {

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    LRESULT result = 0;
    if (HandleFont(window, message, first, second, result)) return result;
    Field field;
    switch (message) {
        case WM_SETTEXT:
            result = DefWindowProcW(window, message, first, second);
            // DefWindowProcW handles the new text first; reading afterwards picks up the result,
            // and the caret goes to the start.
            if (Read(window, field)) {
                field.Place(0, false);
                Write(window, field, true);
            }
            return result;
        case WM_CHAR:
            if (!Read(window, field)) return 0;
            // Ctrl+A (1), like the other control characters, types and selects nothing, in
            // single- and multi-line fields alike.
            if (first == 3) {  // Ctrl+C
                SendMessageW(window, WM_COPY, 0, 0);
            } else if (first == 22 || first == 24) {  // Ctrl+V, Ctrl+X
                // Going through the messages leaves the read-only check to their cases below.
                // Copying has no such check and works in a read-only field.
                SendMessageW(window, first == 22 ? WM_PASTE : WM_CUT, 0, 0);
            } else if ((field.style & ES_READONLY) == 0) {
                if (first == VK_BACK)
                    Remove(window, field, false);
                else
                    Type(window, field, static_cast<char16_t>(first));
            }
            return 0;
        case WM_KEYDOWN:
            if (!Read(window, field)) return 0;
            if (first == VK_DELETE) {
                if ((field.style & ES_READONLY) == 0) Remove(window, field, true);
            } else {
                Move(window, field, static_cast<UINT>(first));
            }
            return 0;
        case WM_COPY:
            if (Read(window, field)) Copy(window, field);
            return 0;
        case WM_CUT:
        case WM_CLEAR:
            if (!Read(window, field) || (field.style & ES_READONLY) != 0) return 0;
            // Nothing is deleted unless the copy succeeded, so a clipboard that cannot be opened
            // does not cost the user the text.
            if (message == WM_CUT && !Copy(window, field)) return 0;
            // Remove with an empty selection would delete the character before the caret, which
            // WM_CLEAR must not do.
            if (field.low() != field.high()) Remove(window, field, false);
            return 0;
        case WM_PASTE:
            if (Read(window, field) && (field.style & ES_READONLY) == 0) Paste(window, field);
            return 0;
        case WM_LBUTTONDOWN:
            // Taking the focus sends messages that may change the field, so the field is read
            // after it.
            SetFocus(window);
            if (Read(window, field)) Click(window, field, second);
            return 0;
        case EM_GETSEL: {
            if (!Read(window, field)) return 0;
            const std::size_t low = field.low(), high = field.high();
            if (first != 0) *reinterpret_cast<DWORD*>(first) = static_cast<DWORD>(low);
            if (second != 0) *reinterpret_cast<DWORD*>(second) = static_cast<DWORD>(high);
            // The packed result has 16 bits for each end. A selection ending beyond 65535 gives
            // -1, while the pointers above still receive the full values.
            return high > 0xFFFF ? -1 : MAKELONG(low, high);
        }
        case EM_SETSEL: {
            if (!Read(window, field)) return 0;
            const auto start = static_cast<long>(static_cast<int>(first));
            const auto end = static_cast<long>(static_cast<int>(second));
            if (start == -1) {  // no selection: the caret stays
                field.state.anchor = field.state.caret;
            } else {
                const std::size_t size = field.text.size();
                field.state.anchor = std::min<std::size_t>(static_cast<std::size_t>(start), size);
                // A negative end means the end of the text, so 0 and -1 select everything, with
                // the caret last.
                field.state.caret =
                    end < 0 ? size : std::min<std::size_t>(static_cast<std::size_t>(end), size);
            }
            Write(window, field, false);
            return 0;
        }
        case EM_REPLACESEL: {
            // The program may do this to a read-only field too. A null string is ignored, while an
            // empty one deletes the selection.
            if (second == 0 || !Read(window, field)) return 0;
            const bool refused = Replace(field, reinterpret_cast<LPCWSTR>(second), false) < 0;
            Changed(window, field, refused);
            return 0;
        }
        case EM_LIMITTEXT: {
            if (!Read(window, field)) return 0;
            // 0 asks for the largest limit. A limit below the present length does not cut the
            // text; it only stops further insertion.
            if (first != 0)
                field.state.limit = first;
            else
                field.state.limit = field.multiline() ? 0xFFFFFFFFu : 0x7FFFFFFEu;
            Write(window, field, false);
            return 0;
        }
        case EM_GETLIMITTEXT:
            return Read(window, field) ? static_cast<LRESULT>(field.state.limit) : 0;
        default:
            return DefWindowProcW(window, message, first, second);
    }
}

}  // namespace NarrixLayer
