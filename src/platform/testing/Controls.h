// The user's mouse on the simulated desktop, and what a test reads back of windows' menus and of
// the text they drew. Clicks go into the desktop's input behind the keys pressed before them; they
// land on whatever window the screen shows at the point, as a real click does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win32.h"

namespace NarrixTest {

// The left button clicked at the point of the window's client area (its centre when none is
// given): the pointer moves there, the top-level window there is activated, and the window at
// the point gets the button's messages. An edit or a button takes the focus so. False when the
// window is not shown or the point lies outside its client area.
bool Click(HWND window, POINT client);
bool Click(HWND window);
// A click on the close box of the window's caption (which sends it WM_CLOSE through
// WM_SYSCOMMAND); false when the window shows none.
bool ClickCloseBox(HWND window);
// The user opens the window's menu bar and chooses the item: WM_COMMAND with its id reaches the
// window. False when the menu bar holds no enabled item of the id.
bool ChooseMenuItem(HWND window, UINT id);

// Menus that exist now, in every program.
std::size_t LiveMenus();

// What the window's last paint drew with DrawTextW (since its last BeginPaint).
struct DrawnLine {
    std::u16string text;  // as shown
    POINT at;             // its top left, client coordinates
};
struct DrawnText {
    std::u16string text;  // as passed
    RECT rect;
    UINT format;
    SIZE cell;  // the character cell of the font it was drawn in
    std::vector<DrawnLine> lines;
};
std::vector<DrawnText> DrawnTexts(HWND window);

}  // namespace NarrixTest
