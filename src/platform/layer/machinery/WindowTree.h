// The desktop's windows under its lock: parents and children, visibility, where a client area
// lies, the z-order of the top-level windows and the foreground window. These change records
// only: no message is sent and no window procedure runs.
#pragma once

#include <vector>

#include "Desktop.h"

namespace NarrixLayer {

bool IsChild(const Window& window);
HWND RootOf(HWND window);
bool IsDescendant(HWND ancestor, HWND window);
bool VisibleLocked(HWND window);           // the window and its ancestors are shown
POINT ClientOrigin(const Window& window);  // in screen coordinates
SIZE ClientSize(const Window& window);

// Front of its band: topmost windows before the others.
void BringToFront(Desktop& desktop, HWND window);
bool Activatable(const Window& window);
// Makes the top-level window of the window the foreground window and the active window of its
// thread, with the focus inside it.
void ActivateLocked(Desktop& desktop, HWND window);
// After the foreground window went or was hidden: the next window in z-order that can be.
void ActivateNext(Desktop& desktop);

// The window and its descendants need painting, or not.
void MarkPainted(Window& window, bool needed);
// Shows or hides the window; true when its visibility changed.
bool SetVisible(Desktop& desktop, Window& window, bool visible);

// Removes the records of the window and its descendants, adding each to gone.
void RemoveWindow(Desktop& desktop, HWND window, std::vector<HWND>& gone);
// Forgets the thread's windows (its thread has ended).
std::vector<HWND> ForgetWindowsOfThread(Desktop& desktop, DWORD thread);

}  // namespace NarrixLayer
