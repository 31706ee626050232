// The layer's fixed frame metrics: how much of a window its frame, caption, menu bar and scroll
// bars take, so that the client area of a window of a given size is known exactly.
#pragma once

#include "User32.h"

namespace NarrixLayer {

constexpr LONG kSizingFrame = 8;   // WS_THICKFRAME, each side
constexpr LONG kFixedFrame = 3;    // WS_CAPTION or WS_DLGFRAME without WS_THICKFRAME
constexpr LONG kBorder = 1;        // WS_BORDER alone
constexpr LONG kClientEdge = 2;    // WS_EX_CLIENTEDGE, each side
constexpr LONG kCaption = 23;      // WS_CAPTION
constexpr LONG kToolCaption = 17;  // WS_CAPTION with WS_EX_TOOLWINDOW
constexpr LONG kMenuBar = 20;      // a window with a menu bar
constexpr LONG kScrollBar = 17;    // WS_VSCROLL (right) and WS_HSCROLL (bottom)

// The frame's width on each side of the client area.
inline RECT FrameInsets(DWORD style, DWORD ex_style, bool menu) {
    LONG frame = 0;
    if ((style & WS_THICKFRAME) != 0) {
        frame = kSizingFrame;
    } else if ((style & WS_DLGFRAME) != 0) {
        frame = kFixedFrame;
    } else if ((style & WS_BORDER) != 0) {
        frame = kBorder;
    }
    if ((ex_style & WS_EX_CLIENTEDGE) != 0) frame += kClientEdge;
    RECT insets{frame, frame, frame, frame};
    if ((style & WS_CAPTION) == WS_CAPTION) {
        insets.top += (ex_style & WS_EX_TOOLWINDOW) != 0 ? kToolCaption : kCaption;
    }
    if (menu && (style & WS_CHILD) == 0) insets.top += kMenuBar;
    if ((style & WS_VSCROLL) != 0) insets.right += kScrollBar;
    if ((style & WS_HSCROLL) != 0) insets.bottom += kScrollBar;
    return insets;
}

}  // namespace NarrixLayer
