// Window texts and class names, and the default window procedure, which keeps the text and
// closes the window. Another program's window gives its stored text; the caller's own windows
// are asked with WM_GETTEXT.
#include <unistd.h>

#include <algorithm>

#include "../gdi32/Gdi32.h"
#include "../kernel32/Kernel32.h"
#include "../machinery/Desktop.h"
#include "User32.h"

namespace {

using namespace NarrixLayer;

std::u16string TextOf(LPCWSTR text) { return text == nullptr ? std::u16string() : text; }

int Copy(const std::u16string& from, LPWSTR to, int size) {
    if (to == nullptr || size <= 0) return 0;
    const std::size_t count =
        std::min<std::size_t>(from.size(), static_cast<std::size_t>(size) - 1);
    std::copy_n(from.data(), count, to);
    to[count] = 0;
    return static_cast<int>(count);
}

// Whether the window belongs to the caller's process, and its stored text otherwise.
bool OwnProcess(HWND handle, std::u16string* text) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindow(handle);
    if (window == nullptr) return false;
    const ThreadQueue* queue = FindQueue(GetCurrentThreadId());
    const DWORD process = queue != nullptr ? queue->process : static_cast<DWORD>(getpid());
    if (window->process == process) return true;
    *text = window->text;
    return false;
}

}  // namespace

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM first, LPARAM second) {
    Desktop& desktop = TheDesktop();
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(second);
            std::lock_guard<std::mutex> lock(desktop.lock);
            if (Window* window = FindWindow(handle); window != nullptr && create != nullptr) {
                window->text = TextOf(create->lpszName);
            }
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        case WM_SYSCOMMAND:
            if ((first & 0xFFF0u) == SC_CLOSE) SendMessageW(handle, WM_CLOSE, 0, 0);
            return 0;
        case WM_NCLBUTTONDOWN:
            // The button went down and up over the close box.
            if (first == HTCLOSE) SendMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, second);
            return 0;
        case WM_GETTEXT: {
            std::lock_guard<std::mutex> lock(desktop.lock);
            Window* window = FindWindow(handle);
            return window == nullptr ? 0
                                     : Copy(window->text, reinterpret_cast<LPWSTR>(second),
                                            static_cast<int>(first));
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard<std::mutex> lock(desktop.lock);
            Window* window = FindWindow(handle);
            return window == nullptr ? 0 : static_cast<LRESULT>(window->text.size());
        }
        case WM_SETTEXT: {
            std::lock_guard<std::mutex> lock(desktop.lock);
            Window* window = FindWindow(handle);
            if (window == nullptr) return FALSE;
            window->text = TextOf(reinterpret_cast<LPCWSTR>(second));
            return TRUE;
        }
        case WM_PAINT: {
            std::lock_guard<std::mutex> lock(desktop.lock);
            if (Window* window = FindWindow(handle)) window->needs_paint = false;
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH background = nullptr;
            {
                std::lock_guard<std::mutex> lock(desktop.lock);
                if (Window* window = FindWindow(handle)) background = window->background;
            }
            if (background == nullptr) return 0;
            RECT client{};
            GetClientRect(handle, &client);
            FillRect(reinterpret_cast<HDC>(first), &client, background);
            return 1;
        }
        default:
            return 0;
    }
}

int GetClassNameW(HWND handle, LPWSTR name, int size) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    Window* window = FindWindowOrError(handle);
    if (window == nullptr) return 0;
    return Copy(window->class_name, name, size);
}

int GetWindowTextW(HWND handle, LPWSTR text, int size) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::u16string stored;
    if (OwnProcess(handle, &stored)) {
        if (text == nullptr || size <= 0) return 0;
        text[0] = 0;
        return static_cast<int>(SendMessageW(handle, WM_GETTEXT, static_cast<WPARAM>(size),
                                             reinterpret_cast<LPARAM>(text)));
    }
    return Copy(stored, text, size);
}

int GetWindowTextLengthW(HWND handle) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::u16string stored;
    if (OwnProcess(handle, &stored)) {
        return static_cast<int>(SendMessageW(handle, WM_GETTEXTLENGTH, 0, 0));
    }
    return static_cast<int>(stored.size());
}

BOOL SetWindowTextW(HWND handle, LPCWSTR text) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}
