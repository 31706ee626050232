// The mouse, menus and drawn text of the simulated desktop.
#include "Controls.h"

#include "../layer/gdi32/GdiObjects.h"
#include "../layer/machinery/Desktop.h"
#include "../layer/user32/Input.h"
#include "../layer/user32/Menus.h"
#include "TestSide.h"

namespace NarrixTest {

// Turns a test's clicks and menu choices into input on the layer's desktop, and copies drawn text
// into the test's own types. The shorter Click picks the centre and relies on this one for the
// checks. A client area starts at 0, so right and bottom are its size and lie just outside: a
// width of 100 allows x from 0 to 99.
bool Click(HWND window, POINT client) {
    NarrixTestSide::InstallHooks();
    RECT area{};
    if (!IsWindowVisible(window) || !GetClientRect(window, &area) || client.x < 0 || client.y < 0 ||
        client.x >= area.right || client.y >= area.bottom) {
        return false;
    }
    POINT screen = client;
    ClientToScreen(window, &screen);
    NarrixLayer::ClickAt(screen);
    return true;
}

bool Click(HWND window) {
    RECT area{};
    if (!GetClientRect(window, &area)) return false;
    // An empty area gives the point 0, 0, which the other Click refuses because 0 >= 0.
    return Click(window, {area.right / 2, area.bottom / 2});
}

bool ClickCloseBox(HWND window) {
    NarrixTestSide::InstallHooks();
    return NarrixLayer::ClickCloseBox(window);
}

bool ChooseMenuItem(HWND window, UINT id) {
    NarrixTestSide::InstallHooks();
    return NarrixLayer::ChooseMenuCommand(window, id);
}

std::size_t LiveMenus() { return NarrixLayer::LiveMenus(); }

std::vector<DrawnText> DrawnTexts(HWND window) {
    std::vector<DrawnText> texts;
    for (const NarrixLayer::DrawnText& drawn : NarrixLayer::DrawnTexts(window)) {
        DrawnText text{drawn.text, drawn.rect, drawn.format, drawn.cell, {}};
        for (const NarrixLayer::DrawnLine& line : drawn.lines) {
            text.lines.push_back({line.text, line.at});
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace NarrixTest
