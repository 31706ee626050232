// The system's window classes: "STATIC", a text label that keeps its font.
#include "Desktop.h"

namespace {

using namespace NarrixLayer;

// The font a control was given with WM_SETFONT.
LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
        case WM_SETFONT: {
            {
                Desktop& desktop = TheDesktop();
                // The inner block ends the lock before InvalidateRect runs; the mutex is not
                // recursive, so nothing called while it is held may lock it again.
                std::lock_guard<std::mutex> lock(desktop.lock);
                Window* found = FindWindow(window);
                if (found != nullptr) found->font = reinterpret_cast<HFONT>(first);
            }
            // The low word of the second parameter is the sender's redraw flag; the font is stored
            // either way.
            if (LOWORD(second) != 0) InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        case WM_GETFONT: {
            Desktop& desktop = TheDesktop();
            std::lock_guard<std::mutex> lock(desktop.lock);
            Window* found = FindWindow(window);
            return found != nullptr ? reinterpret_cast<LRESULT>(found->font) : 0;
        }
        case WM_SETTEXT: {
            // The default procedure stores the text first, so the repaint requested next shows the
            // new label.
            const LRESULT result = DefWindowProcW(window, message, first, second);
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        default:
            return DefWindowProcW(window, message, first, second);
    }
}

// Classes are keyed by a null instance and the name in ASCII capitals, so "Static" is filed under
// "STATIC", while the name field keeps the given spelling.
void Add(Desktop& desktop, const char16_t* name, WNDPROC procedure) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    WindowClass& added = desktop.classes[{nullptr, folded}];
    added.name = name;
    added.procedure = procedure;
}

}  // namespace

namespace NarrixLayer {

// Under the lock.
void RegisterSystemClasses(Desktop& desktop) {
    // A repeated call leaves the existing class untouched.
    if (desktop.classes.count({nullptr, u"STATIC"}) != 0) return;
    Add(desktop, u"Static", StaticProc);
}

}  // namespace NarrixLayer
