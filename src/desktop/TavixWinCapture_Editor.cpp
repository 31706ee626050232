// The clipboard editor (Shift+F2): the buffer text in a multi-line field with a "Save to Buffer"
// button. Saving, by the button or by closing the window, copies the field back into the buffer
// and puts it on the clipboard.
#include <algorithm>

#include "TavixWinCapture.h"

HWND EditorWindow = nullptr;
HWND EditorControl = nullptr;
HWND SaveButton = nullptr;

namespace {

constexpr int kSaveButtonId = 100;
constexpr int kEditorControlId = 101;
constexpr int kButtonWidth = 140;
constexpr int kButtonHeight = 30;
constexpr int kButtonLeft = 8;
constexpr int kFieldMargin = 44;   // below the field: the button's band
constexpr int kButtonMargin = 38;  // from the button's top to the bottom of the window

void OnCreate(HWND window) {
    EditorControl = CreateWindowExW(
        WS_EX_CLIENTEDGE, TEXT("EDIT"), Buffer,
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_WANTRETURN | ES_AUTOHSCROLL |
            ES_AUTOVSCROLL | ES_MULTILINE,
        0, 0, 100, 100, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorControlId)),
        AppInstance, nullptr);
    SaveButton = CreateWindowExW(0, TEXT("BUTTON"), TEXT("Save to Buffer"), WS_CHILD | WS_VISIBLE,
                                 0, 0, kButtonWidth, kButtonHeight, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSaveButtonId)),
                                 AppInstance, nullptr);
    // One less than the buffer, which keeps room for the terminating 0.
    if (EditorControl != nullptr) SendMessageW(EditorControl, EM_LIMITTEXT, BUFFER_SIZE - 1, 0);
}

void OnSize(LPARAM size) {
    const int width = LOWORD(size);
    const int height = HIWORD(size);
    if (EditorControl != nullptr) {
        MoveWindow(EditorControl, 0, 0, width, std::max(height, kFieldMargin) - kFieldMargin, TRUE);
    }
    if (SaveButton != nullptr) {
        MoveWindow(SaveButton, kButtonLeft, std::max(height, kButtonMargin) - kButtonMargin,
                   kButtonWidth, kButtonHeight, TRUE);
    }
}

}  // namespace

void TavixResetEditor() {
    EditorWindow = nullptr;
    EditorControl = nullptr;
    SaveButton = nullptr;
}

void OpenEditor() {
    if (EditorWindow != nullptr) {
        SetForegroundWindow(EditorWindow);
        return;
    }
    TavixRegisterWindowClass(TEXT("NarrixEditor"), EditorProc, COLOR_BTNFACE);
    EditorWindow = CreateWindowExW(0, TEXT("NarrixEditor"), TEXT("Narrix - Clipboard Editor"),
                                   WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                   750, 500, nullptr, nullptr, AppInstance, nullptr);
    if (EditorWindow == nullptr) return;
    SetForegroundWindow(EditorWindow);
    // Typing goes to the field at once, without a click into it first.
    if (EditorControl != nullptr) SetFocus(EditorControl);
}

LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
        case WM_CREATE:
            OnCreate(window);
            return 0;
        case WM_SIZE:
            OnSize(second);
            return 0;
        case WM_SETFOCUS:  // the window activated again: the field takes the keys
            if (EditorControl != nullptr) SetFocus(EditorControl);
            return 0;
        case WM_COMMAND:
            if (LOWORD(first) != kSaveButtonId) break;
            SaveEditor();
            DestroyWindow(window);
            return 0;
        case WM_CLOSE:
            SaveEditor();
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            TavixResetEditor();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, first, second);
}

void SaveEditor() {
    OutputDebugStringW(TEXT(" SaveEditor SaveEditor arrive \n"));
    if (EditorControl == nullptr) return;
    if (GetWindowTextLengthW(EditorControl) >= BUFFER_SIZE) {
        OutputDebugStringW(TEXT(" SaveEditor if (length >= BUFFER_SIZE) return\n"));
        return;
    }
    const int copied = GetWindowTextW(EditorControl, Buffer, BUFFER_SIZE);
    Used = copied > 0 ? static_cast<unsigned long long>(copied) : 0;
    Buffer[Used] = 0;
    if (!CopyClipboard()) MessageBeep(MB_ICONHAND);
}
