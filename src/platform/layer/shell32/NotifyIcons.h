// What the layer's test side knows of the notification area (NotifyIcon.cpp).
#pragma once

#include <string>
#include <vector>

#include "../user32/User32.h"
#include "Shell32.h"

namespace NarrixLayer {

struct NotifyIconState {
    HWND window = nullptr;
    UINT id = 0;
    UINT callback = 0;  // 0: none
    HICON icon = nullptr;
    std::u16string tip;
    bool show_tip = false;
    UINT version = 0;
    DWORD state = 0;  // NIS_HIDDEN, NIS_SHAREDICON
    bool focused = false;
};

struct BalloonState {
    HWND window = nullptr;
    UINT id = 0;
    std::u16string title;
    std::u16string text;
    DWORD flags = 0;
};

// The icons in the order they were added.
std::vector<NotifyIconState> NotifyIconsNow();
// Every balloon shown since the last reset, in order.
std::vector<BalloonState> BalloonsShown();
// Stopping the task bar takes every icon away; starting it again gives an empty area.
void SetTaskbarRunning(bool running);
// A running task bar, no icons and no balloons; true when no icon was left.
bool ResetNotificationArea();

}  // namespace NarrixLayer
