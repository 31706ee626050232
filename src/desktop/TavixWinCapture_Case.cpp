// The case converter (Shift+F3): a small prompt centred on the mouse pointer that converts the
// buffer with one typed key (A: ALL CAPITALS, N: no capitals, I: Initial Capitals); any other
// character or Esc cancels.
#include "TavixWinCapture.h"

HWND CaseWindow = nullptr;

namespace {

constexpr WCHAR kPrompt[] = TEXT(
    "Convert captured text\r\nA = ALL CAPITALS     N = no capitals\r\nI = Initial Capitals  "
    "   Esc = Cancel");
constexpr int kWidth = 420;
constexpr int kHeight = 120;

void Paint(HWND window) {
    PAINTSTRUCT paint{};
    const HDC context = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    DrawTextW(context, kPrompt, -1, &client, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    EndPaint(window, &paint);
}

enum class Part { kWord, kMark, kBreak };

// What a character is to a word: a letter or digit belongs to one; a combining mark (an accent
// written after its letter) goes with the character before it; anything else ends the word. A
// surrogate pair, whose units the system types only as surrogates, is a letter when it has a
// case.
Part PartOf(const WCHAR* character, DWORD units) {
    if (units == 2) {
        WCHAR upper[2] = {character[0], character[1]};
        WCHAR lower[2] = {character[0], character[1]};
        CharUpperBuffW(upper, 2);
        CharLowerBuffW(lower, 2);
        return upper[0] != lower[0] || upper[1] != lower[1] ? Part::kWord : Part::kBreak;
    }
    WORD type = 0;
    GetStringTypeW(CT_CTYPE1, character, 1, &type);
    if ((type & (C1_ALPHA | C1_DIGIT)) != 0) return Part::kWord;
    type = 0;
    GetStringTypeW(CT_CTYPE3, character, 1, &type);
    return (type & (C3_NONSPACING | C3_VOWELMARK)) != 0 ? Part::kMark : Part::kBreak;
}

// Lower case, then the first letter or digit of every word in upper case; every other
// character, apostrophes and hyphens too, starts a new word.
void InitialCapitals() {
    const DWORD count = static_cast<DWORD>(Used);
    CharLowerBuffW(Buffer, count);
    bool at_word_start = true;
    for (DWORD i = 0; i < count;) {
        const DWORD units =
            IS_HIGH_SURROGATE(Buffer[i]) && i + 1 < count && IS_LOW_SURROGATE(Buffer[i + 1]) ? 2
                                                                                             : 1;
        switch (PartOf(&Buffer[i], units)) {
            case Part::kWord:
                if (at_word_start) CharUpperBuffW(&Buffer[i], units);
                at_word_start = false;
                break;
            case Part::kMark:
                break;
            case Part::kBreak:
                at_word_start = true;
                break;
        }
        i += units;
    }
}

void Convert(WCHAR typed) {
    if (typed >= 'A' && typed <= 'Z') typed = static_cast<WCHAR>(typed + 32);
    if (typed != 'a' && typed != 'n' && typed != 'i') return;
    if (Used == 0 || ImageOnClipboard) return;
    if (typed == 'a') {
        CharUpperBuffW(Buffer, static_cast<DWORD>(Used));
    } else if (typed == 'n') {
        CharLowerBuffW(Buffer, static_cast<DWORD>(Used));
    } else {
        InitialCapitals();
    }
    if (CopyClipboard()) ShowTip(TEXT("Case converted | Shift+F1 Help"));
}

}  // namespace

void TavixResetCaseConverter() { CaseWindow = nullptr; }

void OpenCaseConverter() {
    if (Used == 0 || ImageOnClipboard) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    if (CaseWindow != nullptr) {
        SetForegroundWindow(CaseWindow);
        SetFocus(CaseWindow);
        return;
    }
    TavixRegisterWindowClass(TEXT("NarrixCase"), CaseProc, COLOR_WINDOW);
    POINT pointer{};
    GetCursorPos(&pointer);
    // No caption: the title is never shown.
    CaseWindow = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TEXT("NarrixCase"),
                                 TEXT("Narrix Case Conversion"), WS_POPUP | WS_BORDER,
                                 pointer.x - kWidth / 2, pointer.y - kHeight / 2, kWidth, kHeight,
                                 nullptr, nullptr, AppInstance, nullptr);
    if (CaseWindow == nullptr) return;
    ShowWindow(CaseWindow, SW_SHOW);
    SetForegroundWindow(CaseWindow);
    SetFocus(CaseWindow);
}

LRESULT CALLBACK CaseProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
        case WM_PAINT:
            Paint(window);
            return 0;
        case WM_KEYDOWN:
            if (first != VK_ESCAPE) break;  // typed keys come again as WM_CHAR
            DestroyWindow(window);
            return 0;
        case WM_CHAR:
            Convert(static_cast<WCHAR>(first));
            DestroyWindow(window);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            CaseWindow = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, first, second);
}
