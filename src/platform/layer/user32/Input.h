// The desktop's input as the test side plays it: keyboard events and mouse actions go to the
// input thread in the order they come (Input.cpp); clicks are mouse actions (Pointer.cpp).
#pragma once

#include <functional>
#include <vector>

#include "../machinery/Desktop.h"

namespace NarrixLayer {

// Keyboard input into the desktop's input thread, and mouse actions in the same order.
void QueueInput(std::vector<KeyEvent> events);
void QueuePointer(std::function<void(Desktop&)> action);

// The mouse; each action is queued behind the input before it. A click of the left button at the
// screen point; a click on the window's close box (false when it shows none); the user choosing
// the item of the id in the window's menu bar (false when it holds no enabled item of that id).
void ClickAt(POINT screen);
bool ClickCloseBox(HWND window);
bool ChooseMenuCommand(HWND window, UINT id);

}  // namespace NarrixLayer
