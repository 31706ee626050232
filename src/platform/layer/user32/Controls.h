// The system's controls (Controls.cpp, Edit.cpp): their window procedures and what they share.
#pragma once

#include "../machinery/Desktop.h"

namespace NarrixLayer {

// WM_SETFONT and WM_GETFONT of a control: true when the message was one of them.
bool HandleFont(HWND window, UINT message, WPARAM first, LPARAM second, LRESULT& result);
// Sends the notification to the control's parent as WM_COMMAND with the control's id.
void NotifyParent(HWND control, WORD code);

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM first, LPARAM second);
LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM first, LPARAM second);
LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM first, LPARAM second);

}  // namespace NarrixLayer
