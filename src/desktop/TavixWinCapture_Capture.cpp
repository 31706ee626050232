// The captures that fill the cut-paste buffer: the copy capture 180 ms after Ctrl+C (copied
// text, or else the paths of copied files, a standard dialog's image, or the window's title and
// program), the window text capture (Shift+F7) and the append capture (Shift+F9).
#include <algorithm>
#include <cstring>

#include "TavixWinCapture.h"

DWORD OwnClipboardSequence = 0;
LONG CopyWait = kCopyFirstLook;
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
constexpr DWORD kAppendTimeLimit = 2000;  // ms
constexpr DWORD kLateCopyLimit = 1000;    // ms after Ctrl+C that a busy program's copy may take
constexpr DWORD kPromptAnswer = 15;       // ms: a program that answers this fast is not busy
constexpr DWORD kLookAgainDelay = 20;     // ms from an answer to the next look

// Fixed buffers of the captures, as large as their texts may be.
WCHAR PathBuffer[kPathSize];
WCHAR TitleBuffer[kTitleSize];
WCHAR ChildText[kChildTextSize];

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

// "Edit" and the rich edit classes (RichEdit, RichEdit20A/W, RICHEDIT50W, ...), in any case: the
// controls in which ES_PASSWORD hides a password. To other classes the bit means something else.
bool IsPasswordFieldClass(const WCHAR* name) {
    if (SameTextIgnoringCase(name, TEXT("Edit"))) return true;
    for (const char* prefix = "richedit"; *prefix != 0; ++prefix, ++name) {
        if ((*name | 0x20) != *prefix) return false;
    }
    return true;
}

// A field of another class that hides its text behind a password character, as edit controls
// of other names do; one that does not answer is taken for one.
bool ShowsPasswordCharacter(HWND child) {
    DWORD_PTR character = 0;
    if (!SendMessageTimeoutW(child, EM_GETPASSWORDCHAR, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                             kChildTextTimeout, &character)) {
        return true;
    }
    return character != 0;
}

// A text read into a fixed buffer may have been cut inside a surrogate pair; half of one makes
// the whole text unspeakable, so the cut goes before the pair.
void DropHalfPairAtEnd(WCHAR* text) {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    if (length > 0 && IS_HIGH_SURROGATE(text[length - 1])) text[length - 1] = 0;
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

// Offers the buffer's paths as text beside the file drop of the open clipboard, so that a text
// field pastes them while the files still paste as files. Only where no text is there already
// and the system lets a window that is not the owner add a format; otherwise the clipboard stays
// exactly as the program left it.
void OfferPathsAsText() {
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT) ||
        IsClipboardFormatAvailable(CF_OEMTEXT)) {
        return;
    }
    const SIZE_T bytes = static_cast<SIZE_T>((Used + 1) * sizeof(WCHAR));
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return;
    void* target = GlobalLock(memory);
    if (target == nullptr) {
        GlobalFree(memory);
        return;
    }
    std::memcpy(target, Buffer, bytes);
    GlobalUnlock(memory);
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory);
        return;
    }
    CancelAppend();  // the update this write causes is not the copy an append waits for
    OwnClipboardSequence = GetClipboardSequenceNumber();
}

// The root window's title and program file into the emptied buffer; false for no window.
bool FillWindowInformation(HWND window) {
    if (window == nullptr) return false;
    const HWND root = GetAncestor(window, GA_ROOT);
    TitleBuffer[0] = 0;
    GetWindowTextW(root, TitleBuffer, kTitleSize);
    DropHalfPairAtEnd(TitleBuffer);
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
    return true;
}

}  // namespace

void CancelAppend() {
    AppendPending = 0;
    AppendTarget = nullptr;
}

void TavixClipboardWritten() { OwnClipboardSequence = GetClipboardSequenceNumber(); }

void TavixResetCaptures() {
    OwnClipboardSequence = 0;
    CopyWait = kCopyFirstLook;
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
    if (Used != 0) OfferPathsAsText();
    CloseClipboard();
    return Used != 0 ? TRUE : FALSE;
}

BOOL CaptureWindowInformation(HWND window) {
    if (!FillWindowInformation(window)) return FALSE;
    return CopyClipboard();
}

namespace {

// Whether the clipboard holds the copied program's copy. At the first look, 180 ms after Ctrl+C,
// any change since then counts; after it, only a change made by a window of that program.
bool CopyLanded(HWND target) {
    if (GetClipboardSequenceNumber() == CopySequence) return false;
    if (CopyWait == kCopyFirstLook) return true;
    const HWND owner = GetClipboardOwner();
    DWORD owner_process = 0;
    DWORD target_process = 0;
    if (owner != nullptr) GetWindowThreadProcessId(owner, &owner_process);
    GetWindowThreadProcessId(target, &target_process);
    return owner_process != 0 && owner_process == target_process;
}

void EndCopyCapture() {
    KillTimer(MainWindow, TIMER_COPY);
    CopyTarget = nullptr;
    CopyWait = kCopyFirstLook;
}

// The captures of the copy, in their order. The window's information goes onto the
// clipboard only when nothing has been put there since Ctrl+C: a copy the clipboard holds (an
// image, a program's own formats, another program's text) stays pasteable.
void CaptureCopy(HWND target, bool copied) {
    const bool clipboard_changed = GetClipboardSequenceNumber() != CopySequence;
    EndCopyCapture();
    if (copied && IsClipboardFormatAvailable(CF_HDROP) && CaptureFilePaths()) {
        ShowTip(TEXT("Full file path captured  |  Shift+F1 Help"));
        return;
    }
    if (IsStandardDialog(target) && CaptureWindowImage(target)) return;
    if (copied && IsClipboardFormatAvailable(CF_UNICODETEXT) && CaptureCopiedText()) return;
    if (clipboard_changed ? FillWindowInformation(target) : CaptureWindowInformation(target)) {
        ShowTip(TEXT("Window information captured  |  Shift+F1 Help"));
    }
}

enum class Answer { kPrompt, kSlow, kNone };

// Asks the program whether it is back in its message loop. A sent message is handled before
// any input still waiting, so an answer means that it comes to the Ctrl+C next, if it has not
// already; a program busy with its input answers only when done. The wait serves the keyboard
// hook.
Answer AskProgram(HWND target, DWORD limit) {
    const DWORD asked = GetTickCount();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, limit,
                             &result)) {
        return Answer::kNone;
    }
    return GetTickCount() - asked <= kPromptAnswer ? Answer::kPrompt : Answer::kSlow;
}

}  // namespace

// The first look is at 180 ms, where any change is the copy. A program that has not copied by
// then is waited for only while it is busy, until a second after Ctrl+C: it is asked, looked at
// once its answer comes, and looked at again a moment later; after a prompt answer that second
// look decides.
void CopyCapture() {
    const HWND target = CopyTarget;
    KillTimer(MainWindow, TIMER_COPY);
    if (target == nullptr || !IsWindow(target)) {
        EndCopyCapture();
        return;
    }
    if (CopyLanded(target)) {
        CaptureCopy(target, true);
        return;
    }
    const DWORD waited = GetTickCount() - CopyTime;
    if ((CopyWait == kCopyFirstLook && IsStandardDialog(target)) || CopyWait == kCopyLastLook ||
        waited >= kLateCopyLimit) {
        CaptureCopy(target, false);
        return;
    }
    CopyWait = kCopyLookAgain;
    const Answer answer = AskProgram(target, kLateCopyLimit - waited);
    // A Ctrl+C while the program was asked starts a capture of its own.
    if (CopyWait == kCopyFirstLook || CopyTarget != target) return;
    if (!IsWindow(target)) {
        EndCopyCapture();
        return;
    }
    if (CopyLanded(target) || answer == Answer::kNone) {
        CaptureCopy(target, CopyLanded(target));
        return;
    }
    if (answer == Answer::kPrompt) CopyWait = kCopyLastLook;
    const DWORD since = GetTickCount() - CopyTime;
    const DWORD left = since < kLateCopyLimit ? kLateCopyLimit - since : 0;
    SetTimer(MainWindow, TIMER_COPY, std::max<DWORD>(1, std::min(kLookAgainDelay, left)), nullptr);
}

void CopyCaptureOnClipboardUpdate() {
    if (CopyWait == kCopyFirstLook || CopyTarget == nullptr) return;
    if (CopyLanded(CopyTarget)) CopyCapture();
}

void Capture() {
    const HWND foreground = GetForegroundWindow();
    if (foreground == nullptr || foreground == EditorWindow || foreground == HelpWindow) return;
    EmptyBuffer();
    TitleBuffer[0] = 0;
    GetWindowTextW(foreground, TitleBuffer, kTitleSize);
    DropHalfPairAtEnd(TitleBuffer);
    AppendText(TEXT("WINDOW: "));
    AppendText(TitleBuffer);
    AppendText(TEXT("\r\n"));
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
    // Password fields are never read.
    if ((GetWindowLongPtrW(child, GWL_STYLE) & ES_PASSWORD) != 0 &&
        (IsPasswordFieldClass(class_name) || ShowsPasswordCharacter(child))) {
        return TRUE;
    }
    // The wait serves the keyboard hook, which the system removes from a thread that does not
    // answer it in time.
    ChildText[0] = 0;
    DWORD_PTR length = 0;
    const BOOL answered =
        SendMessageTimeoutW(child, WM_GETTEXT, kChildTextSize, reinterpret_cast<LPARAM>(ChildText),
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, kChildTextTimeout, &length);
    if (!answered || length == 0 || ChildText[0] == 0) return TRUE;
    ChildText[kChildTextSize - 1] = 0;
    DropHalfPairAtEnd(ChildText);
    if (ChildText[0] == 0) return TRUE;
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
        if (held[key])
            inputs[count++] = TavixKeyInput(kShiftKeys[key], false, kAppendShiftDown[key]);
    }
    if (SendInput(count, inputs, sizeof(INPUT)) < count) CancelAppend();
}

void FinishAppendCapture() {
    const DWORD sequence = GetClipboardSequenceNumber();
    if (sequence == OwnClipboardSequence || !AppendPending || sequence == AppendSequence) return;
    const bool in_time =
        GetTickCount() - AppendStarted <= kAppendTimeLimit && GetForegroundWindow() == AppendTarget;
    CancelAppend();  // consumed from here on, whatever happens
    if (!in_time) return;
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
