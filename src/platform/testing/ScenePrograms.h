// Other programs of the scenes a program is tested in: an editor that copies and pastes as
// a real one does, a file manager that copies files as a drop, a standard dialog with its
// controls, and a program that copies nothing.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Desktop.h"
#include "win32.h"

namespace NarrixTest {

// Puts the text on the clipboard in one change, as the window's program.
inline bool CopyText(HWND window, const std::u16string& text) {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    if (memory == nullptr) return false;
    auto* target = static_cast<WCHAR*>(GlobalLock(memory));
    text.copy(target, text.size());
    target[text.size()] = 0;
    GlobalUnlock(memory);
    if (!OpenClipboard(window)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!set) GlobalFree(memory);
    return set;
}

// The clipboard's text, read as the window's program; empty when there is none.
inline std::u16string PastedText(HWND window) {
    std::u16string text;
    if (!OpenClipboard(window)) return text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* locked = static_cast<const WCHAR*>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// A text editor: a main window with an "Edit" child that has the focus. Typing inserts at the
// end, replacing the selection; Ctrl+A selects everything, Ctrl+C copies the selection (one
// change of the clipboard), Ctrl+V inserts the clipboard's text. It may be told to ignore
// Ctrl+C, as a program that copies nothing.
class Editor {
public:
    explicit Editor(const std::u16string& title = u"notes.txt - Editor",
                    const std::u16string& image = u"C:\\Programs\\Editor\\editor.exe",
                    RECT rect = {100, 100, 700, 500})
        : program_(image), state_(std::make_shared<State>()) {
        frame_ = program_.Create(u"EditorFrame", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr,
                                 0, nullptr, rect);
        auto state = state_;
        field_ = program_.Create(
            u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, frame_, 15,
            [state](HWND window, UINT message, WPARAM first, LPARAM, LRESULT& result) {
                if (message != WM_CHAR) return false;
                result = 0;
                state->Typed(window, static_cast<char16_t>(first));
                return true;
            },
            {0, 0, 580, 420});
        program_.Focus(field_);
    }

    Program& program() { return program_; }
    HWND frame() const { return frame_; }
    HWND field() const { return field_; }

    void SetText(const std::u16string& text, bool select_all = true) {
        program_.Run([&] {
            SetWindowTextW(field_, text.c_str());
            std::lock_guard<std::mutex> lock(state_->lock);
            state_->selected = select_all ? text.size() : 0;
        });
    }
    std::u16string Text() {
        std::u16string text;
        program_.Run([&] {
            const int length = GetWindowTextLengthW(field_);
            text.assign(static_cast<std::size_t>(length) + 1, u'\0');
            GetWindowTextW(field_, text.data(), length + 1);
            text.resize(static_cast<std::size_t>(length));
        });
        return text;
    }
    void IgnoreCopy(bool ignore) {
        std::lock_guard<std::mutex> lock(state_->lock);
        state_->ignores_copy = ignore;
    }
    // Makes the editor the foreground program with its field focused.
    void Activate() { program_.Focus(field_); }

private:
    struct State {
        std::mutex lock;
        std::size_t selected = 0;  // the last units of the text are selected
        bool ignores_copy = false;

        void Typed(HWND window, char16_t c) {
            const int length = GetWindowTextLengthW(window);
            std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
            GetWindowTextW(window, text.data(), length + 1);
            text.resize(static_cast<std::size_t>(length));
            std::unique_lock<std::mutex> guard(lock);
            if (c == 1) {  // Ctrl+A
                selected = text.size();
                return;
            }
            if (c == 3) {  // Ctrl+C
                if (ignores_copy || selected == 0) return;
                const std::u16string selection = text.substr(text.size() - selected);
                guard.unlock();
                CopyText(window, selection);
                return;
            }
            std::u16string inserted(1, c);
            if (c == 22) {  // Ctrl+V
                guard.unlock();
                inserted = PastedText(window);
                guard.lock();
            } else if (c < 32 && c != u'\r' && c != u'\t') {
                return;
            }
            text.erase(text.size() - selected);
            text += inserted;
            selected = 0;
            guard.unlock();
            SetWindowTextW(window, text.c_str());
        }
    };

    Program program_;
    std::shared_ptr<State> state_;
    HWND frame_ = nullptr;
    HWND field_ = nullptr;
};

// A file manager whose Ctrl+C puts its selected files on the clipboard as a file drop.
class FileManager {
public:
    explicit FileManager(std::vector<std::u16string> selected)
        : program_(u"C:\\Windows\\files.exe"), selected_(std::move(selected)) {
        window_ = program_.Create(
            u"FileList", u"Documents", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0,
            [this](HWND window, UINT message, WPARAM first, LPARAM, LRESULT& result) {
                if (message != WM_CHAR || first != 3) return false;
                const std::vector<uint8_t> drop = FileDrop(selected_);
                const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, drop.size());
                std::memcpy(GlobalLock(memory), drop.data(), drop.size());
                GlobalUnlock(memory);
                OpenClipboard(window);
                EmptyClipboard();
                SetClipboardData(CF_HDROP, memory);
                CloseClipboard();
                result = 0;
                return true;
            });
    }
    HWND window() const { return window_; }
    Program& program() { return program_; }

private:
    Program program_;
    std::vector<std::u16string> selected_;
    HWND window_ = nullptr;
};

// A standard dialog ("#32770") with a label, a text field (a password field when asked) and a
// button; the focus on the field or on the button.
class Dialog {
public:
    Dialog(const std::u16string& title, bool password_field, bool focus_on_field,
           const std::u16string& image = u"C:\\Programs\\Setup\\setup.exe")
        : program_(image) {
        window_ = program_.Create(u"#32770", title, WS_POPUP | WS_CAPTION | WS_VISIBLE, nullptr, 0,
                                  nullptr, {300, 200, 700, 440});
        label_ = program_.Create(u"Static", u"User name:", WS_CHILD | WS_VISIBLE, window_, 1,
                                 nullptr, {10, 10, 200, 30});
        field_ = program_.Create(u"Edit", u"",
                                 WS_CHILD | WS_VISIBLE | (password_field ? ES_PASSWORD : 0),
                                 window_, 2, nullptr, {10, 40, 300, 60});
        button_ = program_.Create(u"Button", u"OK", WS_CHILD | WS_VISIBLE, window_, 3, nullptr,
                                  {10, 80, 100, 110});
        program_.Focus(focus_on_field ? field_ : button_);
    }
    Program& program() { return program_; }
    HWND window() const { return window_; }
    HWND field() const { return field_; }
    HWND button() const { return button_; }
    void SetFieldText(const std::u16string& text) {
        program_.Run([&] { SetWindowTextW(field_, text.c_str()); });
    }

private:
    Program program_;
    HWND window_ = nullptr, label_ = nullptr, field_ = nullptr, button_ = nullptr;
};

}  // namespace NarrixTest
