// What the layer's windows and its test side know of menus.
#pragma once

#include <cstddef>

#include "User32.h"

namespace NarrixLayer {

// The menu bar of a window being created: it goes when the window goes.
void AttachMenu(HMENU menu, HWND window);
// Whether the menu or one of its popups holds an enabled command item of the id.
bool HasEnabledCommand(HMENU menu, UINT id);
// Menus that exist now.
std::size_t LiveMenus();

}  // namespace NarrixLayer
