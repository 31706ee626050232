// What the layer's windows and its test side know of menus.
#pragma once

#include <cstddef>

#include "User32.h"

namespace NarrixLayer {

struct Desktop;

// The menu bar of a window being created: it goes when the window goes.
void AttachMenu(HMENU menu, HWND window);
// Whether the menu or one of its popups holds an enabled command item of the id.
bool HasEnabledCommand(HMENU menu, UINT id);
// Menus that exist now.
std::size_t LiveMenus();

}  // namespace NarrixLayer

namespace NarrixLayer {

// A shortcut menu that TrackPopupMenu shows now (PopupMenus.cpp).
struct PopupState {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    DWORD thread = 0;
    POINT at{};
    UINT flags = 0;
    bool closes_on_click_elsewhere = false;  // its owner was in front when it opened
};

// The shortcut menu open now (the first one, should several threads show one); false if none.
bool OpenPopup(PopupState& popup);
// Under the desktop's lock: the user chooses the enabled item of the id in the open menu, or
// dismisses it with 0; false when no menu is open or it holds no such item.
bool ClosePopupLocked(Desktop& desktop, UINT chosen);
// Under the desktop's lock: a click outside the open menu; whether it closed the menu.
bool ClickOutsidePopupLocked(Desktop& desktop);

}  // namespace NarrixLayer
