// The captures that fill the cut-paste buffer: the copy capture 180 ms after Ctrl+C (copied
// text, or else the paths of copied files, a standard dialog's image, or the window's title and
// program), the window text capture (Shift+F7) and the append capture (Shift+F9).
#include <algorithm>

#include "Narrix_VOCALIZE.h"
#include "TavixWinCapture.h"

DWORD OwnClipboardSequence = 0;
LONG CopyAwaitingClipboard = 0;
LONG AppendPending = 0;
HWND AppendTarget = nullptr;
DWORD AppendSequence = 0;
DWORD AppendStarted = 0;

namespace {

constexpr int kClassNameSize = 128;
constexpr DWORD kPathSize = 32768;
constexpr int kTitleSize = 2048;
constexpr UINT kChildTextSize = 2048;
constexpr UINT kChildTextTimeout = 200;   // ms
// All the children of one window may keep the capture waiting this long, no more.
constexpr DWORD kChildTextTimeLimit = 1000;  // ms
constexpr DWORD kAppendTimeLimit = 2000;  // ms
constexpr DWORD kLateCopyLimit = 1000;    // ms after Ctrl+C that a slow program's copy may take

// Fixed buffers of the captures, as large as their texts may be.
WCHAR PathBuffer[kPathSize];
WCHAR TitleBuffer[kTitleSize];
WCHAR ChildText[kChildTextSize];
DWORD ChildWaitLeft = 0;  // ms the window text capture may still wait for its children

bool SameText(const WCHAR* a, const WCHAR* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == 0) return true;
    }
    return false;
}

// ASCII letters compared without regard to case, as class names are.
bool SameTextIgnoringCase(const WCHAR* a, const WCHAR* b) {
    for (;; ++a, ++b) {
        WCHAR x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<WCHAR>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<WCHAR>(y - 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Edit, RichEdit, RichEdit20A/W, RICHEDIT50W and every other class whose name holds "edit" in
// any case: the controls that may show a password field (ES_PASSWORD).
bool IsEditClass(const WCHAR* name) {
    for (; *name != 0; ++name) {
        const WCHAR* a = name;
        const char* b = "edit";
        while (*b != 0 && (*a | 0x20) == *b) ++a, ++b;
        if (*b == 0) return true;
    }
    return false;
}

// The dialog's screen area as a bitmap on the clipboard; false when any step failed.
bool CaptureWindowImage(HWND target) {
    const HWND root = GetAncestor(target, GA_ROOT);
    RECT rect{};
    if (root == nullptr || !GetWindowRect(root, &rect)) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    const HDC memory = CreateCompatibleDC(screen);
    if (memory == nullptr) {
        ReleaseDC(nullptr, screen);
        return false;
    }
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    if (bitmap == nullptr) {
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return false;
    }
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    if (previous == nullptr) {
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return false;
    }
    const BOOL copied =
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) {
        DeleteObject(bitmap);
        return false;
    }
    if (!OpenClipboard(MainWindow)) {
        DeleteObject(bitmap);
        return false;
    }
    if (!EmptyClipboard() || SetClipboardData(CF_BITMAP, bitmap) == nullptr) {
        CloseClipboard();
        DeleteObject(bitmap);
        return false;
    }
    CancelAppend();  // the update this write causes is not the copy an append waits for
    CloseClipboard();
    TavixClipboardWritten();
    Used = 0;
    Buffer[0] = 0;
    ImageOnClipboard = 1;
    ShowTip(TEXT("Window image captured  |  Shift+F1 Help"));
    return true;
}

// The clipboard's Unicode text entry, locked. A program may put text there without an end mark,
// so it is read up to its first 0 but never beyond its memory: an odd last byte is dropped.
struct ClipboardText {
    HANDLE data = nullptr;
    const WCHAR* text = nullptr;
    SIZE_T length = 0;  // units before the first 0 or the end of the memory

    // Locks the entry of the open clipboard; false when there is none or it cannot be locked.
    bool Lock() {
        data = GetClipboardData(CF_UNICODETEXT);
        if (data == nullptr) return false;
        text = static_cast<const WCHAR*>(GlobalLock(data));
        if (text == nullptr) return false;
        const SIZE_T units = GlobalSize(data) / sizeof(WCHAR);
        while (length < units && text[length] != 0) ++length;
        return true;
    }
    ~ClipboardText() {
        if (text != nullptr) GlobalUnlock(data);
    }
};

// The clipboard's Unicode text into the emptied buffer; false when it is not there or empty.
bool CaptureCopiedText() {
    if (!OpenClipboard(MainWindow)) return false;
    bool captured = false;
    {
        ClipboardText copied;
        if (copied.Lock() && copied.length != 0) {
            EmptyBuffer();
            AppendTextUnits(copied.text, copied.length);
            captured = true;
        }
    }  // unlocked before the clipboard closes
    CloseClipboard();
    if (captured) {
        ShowTip(
            TEXT("Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: "
                 "Stop Speech  |  Shift+F1 Help"));
    }
    return captured;
}

bool BufferFull() { return Used == BUFFER_SIZE - 1; }

// Appends "\r\n" when the buffer is not empty, then the text (at most limit units of it).
void AppendOnNewLine(const WCHAR* text, unsigned long long limit = ~0ull) {
    if (Used != 0) AppendText(TEXT("\r\n"));
    AppendTextUnits(text, limit);
}

// The append's new text from the open clipboard; false when nothing was added.
bool AppendFromClipboard() {
    const HANDLE drop = GetClipboardData(CF_HDROP);
    if (drop != nullptr) {
        const UINT count = DragQueryFileW(static_cast<HDROP>(drop), 0xFFFFFFFFu, nullptr, 0);
        if (count == 0) {
            CloseClipboard();
            return false;
        }
        bool added = false;
        for (UINT i = 0; i < count && !BufferFull(); ++i) {
            PathBuffer[0] = 0;
            if (DragQueryFileW(static_cast<HDROP>(drop), i, PathBuffer, kPathSize) != 0 &&
                PathBuffer[0] != 0) {
                AppendOnNewLine(PathBuffer);
                added = true;
            }
        }
        CloseClipboard();
        return added;
    }
    if (IsClipboardFormatAvailable(CF_BITMAP)) {
        CloseClipboard();
        return false;
    }
    bool added = false;
    {
        ClipboardText copied;
        if (copied.Lock() && copied.length != 0) {
            AppendOnNewLine(copied.text, copied.length);
            added = true;
        }
    }  // unlocked before the clipboard closes
    CloseClipboard();
    return added;
}

}  // namespace

void CancelAppend() {
    AppendPending = 0;
    AppendTarget = nullptr;
}

void SettleCopyCapture() {
    if (CopyTarget == nullptr) return;
    const DWORD sequence = GetClipboardSequenceNumber();
    if (sequence != CopySequence && sequence != OwnClipboardSequence) {
        CopyCapture();  // the program's copy is there: taken now
        return;
    }
    KillTimer(MainWindow, TIMER_COPY);
    CopyTarget = nullptr;
    CopyAwaitingClipboard = 0;
    CopyStopRequested = CopyPauseRequested = 0;
}

void TavixClipboardWritten() { OwnClipboardSequence = GetClipboardSequenceNumber(); }

void TavixResetCaptures() {
    OwnClipboardSequence = 0;
    CopyAwaitingClipboard = 0;
    AppendPending = 0;
    AppendTarget = nullptr;
    AppendSequence = 0;
    AppendStarted = 0;
}

BOOL IsStandardDialog(HWND window) {
    if (window == nullptr) return FALSE;
    const HWND root = GetAncestor(window, GA_ROOT);
    WCHAR class_name[kClassNameSize] = {};
    if (root == nullptr || GetClassNameW(root, class_name, kClassNameSize) == 0 ||
        !SameText(class_name, TEXT("#32770"))) {
        return FALSE;
    }
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(root, nullptr), &info) ||
        info.hwndFocus == nullptr) {
        return TRUE;
    }
    WCHAR focus_class[kClassNameSize] = {};
    GetClassNameW(info.hwndFocus, focus_class, kClassNameSize);
    return SameTextIgnoringCase(focus_class, TEXT("Edit")) ||
                   SameTextIgnoringCase(focus_class, TEXT("RichEdit20W")) ||
                   SameTextIgnoringCase(focus_class, TEXT("RICHEDIT50W"))
               ? FALSE
               : TRUE;
}

BOOL CaptureFilePaths() {
    if (!OpenClipboard(MainWindow)) return FALSE;
    const HANDLE drop = GetClipboardData(CF_HDROP);
    const UINT count =
        drop != nullptr ? DragQueryFileW(static_cast<HDROP>(drop), 0xFFFFFFFFu, nullptr, 0) : 0;
    if (count == 0) {
        CloseClipboard();
        return FALSE;
    }
    EmptyBuffer();
    for (UINT i = 0; i < count && !BufferFull(); ++i) {
        std::fill(PathBuffer, PathBuffer + kPathSize, WCHAR{0});
        if (DragQueryFileW(static_cast<HDROP>(drop), i, PathBuffer, kPathSize) != 0) {
            AppendText(PathBuffer);
            AppendText(TEXT("\r\n"));
        }
    }
    CloseClipboard();
    if (Used == 0) return FALSE;
    return CopyClipboard();
}

BOOL CaptureWindowInformation(HWND window) {
    if (window == nullptr) return FALSE;
    const HWND root = GetAncestor(window, GA_ROOT);
    TitleBuffer[0] = 0;
    GetWindowTextW(root, TitleBuffer, kTitleSize);
    EmptyBuffer();
    AppendText(TEXT("WINDOW: "));
    AppendText(TitleBuffer[0] != 0 ? TitleBuffer : TEXT("(untitled)"));
    AppendText(TEXT("\r\n"));
    DWORD process_id = 0;
    GetWindowThreadProcessId(root, &process_id);
    if (process_id != 0) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
        if (process != nullptr) {
            DWORD size = kPathSize;
            if (QueryFullProcessImageNameW(process, 0, PathBuffer, &size)) {
                AppendText(TEXT("PROGRAM: "));
                AppendText(PathBuffer);
                AppendText(TEXT("\r\n"));
            }
            CloseHandle(process);
        }
    }
    return CopyClipboard();
}

namespace {

// A clipboard that has not changed since Ctrl+C may still get the copy of a program slower than
// 180 ms (a loaded machine, a large selection): the capture waits for its update until
// kLateCopyLimit after the Ctrl+C. A standard dialog gives its image whatever it copies.
bool AwaitLateCopy(HWND target) {
    const DWORD waited = GetTickCount() - CopyTime;
    if (waited >= kLateCopyLimit || IsStandardDialog(target)) return false;
    CopyAwaitingClipboard = 1;
    SetTimer(MainWindow, TIMER_COPY, kLateCopyLimit - waited, nullptr);
    return true;
}

void CaptureCopy(HWND target, bool changed) {
    if (changed && IsClipboardFormatAvailable(CF_HDROP) && CaptureFilePaths()) {
        ShowTip(TEXT("Full file path captured  |  Shift+F1 Help"));
        return;
    }
    if (IsStandardDialog(target) && CaptureWindowImage(target)) return;
    if (changed && IsClipboardFormatAvailable(CF_UNICODETEXT) && CaptureCopiedText()) return;
    if (CaptureWindowInformation(target)) {
        ShowTip(TEXT("Window information captured  |  Shift+F1 Help"));
    }
}

// The capture, and the speech Space and Esc asked for while it was pending: after Esc it speaks
// nothing (the speech slot stays empty meanwhile, as without speech); after Space its speech
// starts paused.
void CaptureCopyWithItsSpeech(HWND target, bool changed) {
    const TavixSpeechCallbackType speech = TavixSpeechCallback;
    if (CopyStopRequested) TavixSpeechCallback = nullptr;
    CaptureCopy(target, changed);
    TavixSpeechCallback = speech;
    if (CopyPauseRequested && !CopyStopRequested) NarrixVocalizeTogglePlaybackPause();
    CopyStopRequested = CopyPauseRequested = 0;
}

}  // namespace

void CopyCapture() {
    const DWORD sequence = GetClipboardSequenceNumber();
    const HWND target = CopyTarget;
    const DWORD copy_sequence = CopySequence;
    KillTimer(MainWindow, TIMER_COPY);
    // The controller's own writes since the Ctrl+C are not the program's copy.
    const bool changed = sequence != copy_sequence && sequence != OwnClipboardSequence;
    const bool target_exists = target != nullptr && IsWindow(target);
    if (target_exists && !changed && AwaitLateCopy(target)) return;
    CopyAwaitingClipboard = 0;
    CopyTarget = nullptr;
    if (target_exists) {
        CaptureCopyWithItsSpeech(target, changed);
    } else {
        CopyStopRequested = CopyPauseRequested = 0;
    }
}

void CopyCaptureOnClipboardUpdate() {
    if (!CopyAwaitingClipboard || CopyTarget == nullptr) return;
    const DWORD sequence = GetClipboardSequenceNumber();
    if (sequence != CopySequence && sequence != OwnClipboardSequence) CopyCapture();
}

void Capture() {
    const HWND foreground = GetForegroundWindow();
    if (foreground == nullptr || foreground == EditorWindow || foreground == HelpWindow) return;
    EmptyBuffer();
    TitleBuffer[0] = 0;
    GetWindowTextW(foreground, TitleBuffer, kTitleSize);
    AppendText(TEXT("WINDOW: "));
    AppendText(TitleBuffer);
    AppendText(TEXT("\r\n"));
    ChildWaitLeft = kChildTextTimeLimit;
    EnumChildWindows(foreground, CaptureChild, 0);
    if (CopyClipboard()) {
        ShowTip(
            TEXT("Window text captured  | Space Bar: Toggle Speech Speech (stop and start) |  "
                 "Esc: Stop Speech  |  Shift+F1 Help"));
    } else {
        MessageBeep(MB_ICONHAND);
    }
}

BOOL CALLBACK CaptureChild(HWND child, LPARAM) {
    if (!IsWindowVisible(child)) return TRUE;
    WCHAR class_name[kClassNameSize] = {};
    GetClassNameW(child, class_name, kClassNameSize);
    // Password fields are never read, whichever edit control shows them.
    if (IsEditClass(class_name) && (GetWindowLongPtrW(child, GWL_STYLE) & ES_PASSWORD) != 0) {
        return TRUE;
    }
    // Children that are slow to answer share one time limit, and the wait goes on serving the
    // keyboard hook, which the system removes from a thread that does not answer it in time.
    if (ChildWaitLeft == 0) return TRUE;
    ChildText[0] = 0;
    DWORD_PTR length = 0;
    const DWORD asked = GetTickCount();
    const BOOL answered = SendMessageTimeoutW(
        child, WM_GETTEXT, kChildTextSize, reinterpret_cast<LPARAM>(ChildText),
        SMTO_NORMAL | SMTO_ABORTIFHUNG, std::min<DWORD>(kChildTextTimeout, ChildWaitLeft), &length);
    ChildWaitLeft -= std::min(ChildWaitLeft, GetTickCount() - asked);
    if (!answered || length == 0 || ChildText[0] == 0) return TRUE;
    AppendText(TEXT("["));
    AppendText(class_name);
    AppendText(TEXT("] "));
    AppendText(ChildText);
    AppendText(TEXT("\r\n"));
    return TRUE;
}

void StartAppendCapture() {
    AppendPending = 0;
    AppendTarget = GetForegroundWindow();
    if (AppendTarget == nullptr || AppendTarget == EditorWindow || AppendTarget == HelpWindow) {
        return;
    }
    AppendSequence = GetClipboardSequenceNumber();
    AppendStarted = GetTickCount();
    AppendPending = 1;
    // The Shift keys the user holds go up first, so that the target sees a plain Ctrl+C, and
    // down again at the end; the keyboard observer drops a down whose key the user has let go
    // by the time it arrives.
    INPUT inputs[8];
    UINT count = 0;
    const bool held[2] = {TavixShiftHeld(kLeftShift), TavixShiftHeld(kRightShift)};
    constexpr WORD kShiftKeys[2] = {VK_LSHIFT, VK_RSHIFT};
    for (int key = 0; key < 2; ++key) {
        if (held[key]) inputs[count++] = TavixKeyInput(kShiftKeys[key], true);
    }
    inputs[count++] = TavixKeyInput(VK_CONTROL, false);
    inputs[count++] = TavixKeyInput('C', false);
    inputs[count++] = TavixKeyInput('C', true);
    inputs[count++] = TavixKeyInput(VK_CONTROL, true);
    for (int key = 0; key < 2; ++key) {
        if (held[key]) inputs[count++] = TavixKeyInput(kShiftKeys[key], false, kAppendShiftDown[key]);
    }
    if (SendInput(count, inputs, sizeof(INPUT)) < count) CancelAppend();
}

void FinishAppendCapture() {
    const DWORD sequence = GetClipboardSequenceNumber();
    if (sequence == OwnClipboardSequence || !AppendPending || sequence == AppendSequence) return;
    const bool in_time = GetTickCount() - AppendStarted <= kAppendTimeLimit &&
                         GetForegroundWindow() == AppendTarget;
    CancelAppend();  // consumed from here on, whatever happens
    if (!in_time) return;
    SettleCopyCapture();
    if (!OpenClipboard(MainWindow)) return;
    const unsigned long long old_length = Used;
    if (!AppendFromClipboard() || Used == old_length) return;
    if (!CopyClipboard()) return;  // which records its update as the controller's own
    if (Settings.VoiceTip && TavixSpeechCallback != nullptr) {
        TavixSpeechCallback(TEXT("Text appended"));
    }
    if (Settings.SpeakAfter && TavixSpeechCallback != nullptr && Buffer[old_length] != 0) {
        TavixSpeechCallback(Buffer + old_length);
    }
    if (Settings.VisualTip && TipWindow != nullptr) {
        ShowTipVisual(TEXT("Selection appended | Shift+F1 Help"));
    }
}
