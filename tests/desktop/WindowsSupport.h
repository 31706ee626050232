// What the tests of the controller's windows share: another program with a text field, from
// which the user copies into the buffer, an image capture, and readers of windows, their texts
// and places.
#pragma once

#include <string>

#include "ControllerSupport.h"
#include "Controls.h"
#include "ScenePrograms.h"

namespace ControllerTest {

// The hotkey Shift+key, as the user presses it, then a settled desktop.
inline void PressHotKey(WORD key) {
    NarrixTest::Chord({VK_LSHIFT, key});
    ASSERT_TRUE(NarrixTest::Settle());
}

inline std::u16string BufferText() {
    return std::u16string(Buffer, static_cast<std::size_t>(Used));
}

inline std::u16string TextOf(HWND window) {
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

inline std::u16string ClassOf(HWND window) {
    WCHAR name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

// The child's rectangle in its parent's client coordinates.
inline RECT PlaceOf(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    POINT top_left{rect.left, rect.top};
    ScreenToClient(GetParent(child), &top_left);
    return {top_left.x, top_left.y, top_left.x + rect.right - rect.left,
            top_left.y + rect.bottom - rect.top};
}

inline SIZE SizeOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

inline DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}
inline DWORD ExStyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
}

// The tip's text while it is shown, else nothing.
inline std::u16string ShownTip() {
    return TipWindow != nullptr && IsWindowVisible(TipWindow) ? TextOf(TipWindow) : u"";
}

// Another program's editor: a window with a multi-line field in which the user selects
// everything (Ctrl+A, which is the program's Select All: the field itself does nothing with it)
// and presses Ctrl+C. It lies at the bottom right of the screen, clear of the controller's
// windows at their default places.
class Notepad {
public:
    Notepad() : program_(u"C:\\Windows\\notepad.exe") {
        window_ =
            program_.Create(u"Notepad", u"Untitled - Notepad", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            nullptr, 0, nullptr, {800, 620, 1250, 950});
        program_.Run([&] {
            field_ =
                CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 300,
                                200, window_, reinterpret_cast<HMENU>(15), nullptr, nullptr);
            FieldProcedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                field_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SelectAllField)));
        });
    }
    HWND window() const { return window_; }
    HWND field() const { return field_; }

    // The text in the field, everything selected and copied; 180 ms later the copy capture.
    void Copy(const std::u16string& text) {
        SendMessageW(field_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_TRUE(NarrixTest::Click(field_));
        NarrixTest::Chord({VK_LCONTROL, 'A'});
        NarrixTest::Chord({VK_LCONTROL, 'C'});
        ASSERT_TRUE(NarrixTest::Settle());
        ASSERT_TRUE(NarrixTest::Advance(180));
    }

    // The program keeps the clipboard open, so that no one else can write it, until released.
    void HoldClipboard() {
        program_.Run([&] { ASSERT_TRUE(OpenClipboard(window_)); });
    }
    void ReleaseClipboard() {
        program_.Run([] { CloseClipboard(); });
    }

private:
    static inline WNDPROC FieldProcedure = nullptr;  // the system's Edit
    static LRESULT CALLBACK SelectAllField(HWND window, UINT message, WPARAM first, LPARAM second) {
        if (message == WM_CHAR && first == 1) {  // Ctrl+A
            SendMessageW(window, EM_SETSEL, 0, -1);
            return 0;
        }
        return CallWindowProcW(FieldProcedure, window, message, first, second);
    }
    NarrixTest::Program program_;
    HWND window_ = nullptr;
    HWND field_ = nullptr;
};

// A window image capture: Ctrl+C in a standard dialog whose focus is on its button.
inline void CaptureDialogImage() {
    NarrixTest::Dialog dialog(u"Properties", false, false);
    dialog.program().Focus(dialog.button());
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::Advance(180));
    ASSERT_TRUE(ImageOnClipboard);
}

}  // namespace ControllerTest
