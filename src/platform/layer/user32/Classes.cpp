// Window classes: a program's, registered for its instance, and the system's own ("Static",
// "Button", "Edit"), there from the first use of any. Names are compared without regard to the
// case of ASCII letters.
#include "Classes.h"

#include "../machinery/Hooks.h"
#include "Controls.h"

namespace {

using namespace NarrixLayer;

// Only a to z are shifted, by 32, so "Static" becomes "STATIC" while a letter such as é stays as
// it is. Every key of the class table passes through here, so a name must be folded before it is
// looked up.
std::u16string Folded(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    return folded;
}

// Files the class under the null instance, apart from those a program registers for its own. The
// key is folded; the name field keeps its spelling.
void Add(Desktop& desktop, const char16_t* name, WNDPROC procedure, HCURSOR cursor) {
    WindowClass& added = desktop.classes[{nullptr, Folded(name)}];
    added.name = name;
    added.procedure = procedure;
    added.cursor = cursor;
}

}  // namespace

namespace NarrixLayer {

void RegisterSystemClasses(Desktop& desktop) {
    // "STATIC" stands for all three classes, which are added together under one lock. The literal
    // has to be in folded form to match the key.
    if (desktop.classes.count({nullptr, u"STATIC"}) != 0) return;
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    Add(desktop, u"Static", StaticProc, arrow);
    Add(desktop, u"Button", ButtonProc, arrow);
    Add(desktop, u"Edit", EditProc, LoadCursorW(nullptr, IDC_IBEAM));
}

// The instance's own class is tried first, so a program's "Edit" hides the system's for that
// instance. The pointer leads into the desktop's table and holds only while the entry is there.
const WindowClass* FindClass(Desktop& desktop, HINSTANCE instance, std::u16string_view name) {
    const std::u16string folded = Folded(name);
    auto found = desktop.classes.find(std::make_pair(instance, folded));
    if (found == desktop.classes.end()) found = desktop.classes.find({nullptr, folded});
    return found == desktop.classes.end() ? nullptr : &found->second;
}

}  // namespace NarrixLayer

ATOM RegisterClassW(const WNDCLASSW* window_class) {
    if (window_class == nullptr || window_class->lpszClassName == nullptr ||
        window_class->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (Refused("RegisterClassW")) return 0;
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    // Comes before the duplicate check, so a null instance with the name "button" meets the
    // system's class and is refused.
    RegisterSystemClasses(desktop);
    const auto key = std::make_pair(window_class->hInstance, Folded(window_class->lpszClassName));
    if (desktop.classes.count(key) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass& added = desktop.classes[key];
    added.name = window_class->lpszClassName;
    added.procedure = window_class->lpfnWndProc;
    added.instance = window_class->hInstance;
    added.style = window_class->style;
    added.cursor = window_class->hCursor;
    added.background = window_class->hbrBackground;
    // Counts under the desktop's lock: the first class gets 0xC000, the next 0xC001.
    static ATOM next_atom = 0xC000;
    return next_atom++;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    // The null test has to come first, since Folded reads the name.
    if (class_name == nullptr ||
        desktop.classes.erase(std::make_pair(instance, Folded(class_name))) == 0) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}
