// Painting: BeginPaint and EndPaint around a window's WM_PAINT, and DrawTextW laid out with the
// layer's fixed character cell; what it draws into a window is recorded for the test side. Also
// the system's cursors.
#include <algorithm>
#include <cstring>

#include "../gdi32/Gdi32.h"
#include "../gdi32/GdiObjects.h"
#include "../machinery/Desktop.h"

namespace {

using namespace NarrixLayer;

// The line as shown: a single "&" marks the next character as a mnemonic and is not drawn, "&&"
// draws one "&".
std::u16string WithoutPrefixes(std::u16string_view line) {
    std::u16string shown;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'&' && i + 1 < line.size())
            ++i;
        else if (line[i] == u'&')
            continue;
        shown.push_back(line[i]);
    }
    return shown;
}

// The paragraphs of the text: split at CR LF, CR or LF.
std::vector<std::u16string> Paragraphs(std::u16string_view text) {
    std::vector<std::u16string> paragraphs(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(text[i]);
        }
    }
    return paragraphs;
}

// Breaks the line between words so that each piece fits the width where it can; a word wider
// than the width stays whole on its own line. The spaces at a break are not drawn.
std::vector<std::u16string> BreakWords(const std::u16string& line, LONG width, LONG cell) {
    std::vector<std::u16string> lines;
    std::u16string current;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t gap_start = i;
        while (i < line.size() && line[i] == u' ') ++i;
        const std::size_t word_start = i;
        while (i < line.size() && line[i] != u' ') ++i;
        const std::u16string gap = line.substr(gap_start, word_start - gap_start);
        const std::u16string word = line.substr(word_start, i - word_start);
        const std::u16string joined = current + gap + word;
        if (!current.empty() && !word.empty() && static_cast<LONG>(joined.size()) * cell > width) {
            lines.push_back(current);
            current = word;
        } else {
            current = joined;
        }
    }
    lines.push_back(current);
    return lines;
}

}  // namespace

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    if (paint == nullptr) return nullptr;
    bool erase = false;
    {
        Desktop& desktop = TheDesktop();
        std::lock_guard<std::mutex> lock(desktop.lock);
        Window* found = FindWindowOrError(window);
        if (found == nullptr) return nullptr;
        erase = found->needs_paint;
        found->needs_paint = false;  // validated: this window only, not its children
        Notify();
    }
    const HDC dc = GetDC(window);
    if (dc == nullptr) return nullptr;
    ClearDrawnTexts(window);
    std::memset(paint, 0, sizeof(PAINTSTRUCT));
    paint->hdc = dc;
    GetClientRect(window, &paint->rcPaint);
    paint->fErase =
        erase && SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint == nullptr) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format) {
    SIZE cell{};
    HWND window = nullptr;
    if (text == nullptr || rect == nullptr || !ContextText(dc, cell, window)) return 0;
    if (length < 0) {
        length = 0;
        while (text[length] != 0) ++length;
    }
    const std::u16string_view whole(text, static_cast<std::size_t>(length));
    const bool single = (format & DT_SINGLELINE) != 0;
    const LONG width = rect->right - rect->left;

    std::vector<std::u16string> lines;
    for (const std::u16string& paragraph :
         single ? std::vector<std::u16string>{std::u16string(whole)} : Paragraphs(whole)) {
        const std::u16string shown =
            (format & DT_NOPREFIX) != 0 ? paragraph : WithoutPrefixes(paragraph);
        if ((format & DT_WORDBREAK) != 0 && !single) {
            for (std::u16string& piece : BreakWords(shown, width, cell.cx)) {
                lines.push_back(std::move(piece));
            }
        } else {
            lines.push_back(shown);
        }
    }
    const LONG height = static_cast<LONG>(lines.size()) * cell.cy;
    LONG widest = 0;
    for (const std::u16string& line : lines) {
        widest = std::max(widest, static_cast<LONG>(line.size()) * cell.cx);
    }
    if ((format & DT_CALCRECT) != 0) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    LONG top = rect->top;
    if (single && (format & DT_VCENTER) != 0) {
        top = rect->top + (rect->bottom - rect->top - cell.cy) / 2;
    } else if (single && (format & DT_BOTTOM) != 0) {
        top = rect->bottom - cell.cy;
    }
    DrawnText drawn{std::u16string(whole), *rect, format, cell, {}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LONG line_width = static_cast<LONG>(lines[i].size()) * cell.cx;
        LONG x = rect->left;
        if ((format & DT_CENTER) != 0)
            x = rect->left + (width - line_width) / 2;
        else if ((format & DT_RIGHT) != 0)
            x = rect->right - line_width;
        drawn.lines.push_back({lines[i], {x, top + static_cast<LONG>(i) * cell.cy}});
    }
    if (window != nullptr) RecordDrawnText(window, std::move(drawn));
    if ((format & (DT_VCENTER | DT_BOTTOM)) != 0) return top + height - rect->top;
    return height;
}

namespace {

// The system's cursors the layer knows, by resource number.
HCURSOR SystemCursor(ULONG_PTR id) {
    static constexpr ULONG_PTR kCursors[] = {32512, 32513, 32514};
    for (ULONG_PTR known : kCursors) {
        if (known == id) return reinterpret_cast<HCURSOR>(0x20000 + id);
    }
    return nullptr;
}

HCURSOR LoadCursor(HINSTANCE instance, ULONG_PTR name) {
    // Named resources and the program's own cursors do not exist here.
    const HCURSOR cursor = instance == nullptr && name <= 0xFFFF ? SystemCursor(name) : nullptr;
    if (cursor == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return cursor;
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return LoadCursor(instance, reinterpret_cast<ULONG_PTR>(name));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    return LoadCursor(instance, reinterpret_cast<ULONG_PTR>(name));
}
