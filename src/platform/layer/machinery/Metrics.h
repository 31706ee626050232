// The layer's fixed frame metrics: how much of a window its frame, caption, menu bar and scroll
// bars take, so that the client area of a window of a given size is known exactly.
#pragma once

#include "../user32/User32.h"

namespace NarrixLayer {

constexpr LONG kSizingFrame = 8;   // WS_THICKFRAME, each side
constexpr LONG kFixedFrame = 3;    // WS_CAPTION or WS_DLGFRAME without WS_THICKFRAME
constexpr LONG kBorder = 1;        // WS_BORDER alone
constexpr LONG kClientEdge = 2;    // WS_EX_CLIENTEDGE, each side
constexpr LONG kCaption = 23;      // WS_CAPTION
constexpr LONG kToolCaption = 17;  // WS_CAPTION with WS_EX_TOOLWINDOW
constexpr LONG kMenuBar = 20;      // a window with a menu bar
constexpr LONG kScrollBar = 17;    // WS_VSCROLL (right) and WS_HSCROLL (bottom)

// The width of the window's outer frame, each side.
inline LONG FrameWidth(DWORD style) {
    if ((style & WS_THICKFRAME) != 0) return kSizingFrame;
    if ((style & WS_DLGFRAME) != 0) return kFixedFrame;
    if ((style & WS_BORDER) != 0) return kBorder;
    return 0;
}

inline LONG CaptionHeight(DWORD style, DWORD ex_style) {
    if ((style & WS_CAPTION) != WS_CAPTION) return 0;
    return (ex_style & WS_EX_TOOLWINDOW) != 0 ? kToolCaption : kCaption;
}

// The frame's width on each side of the client area.
inline RECT FrameInsets(DWORD style, DWORD ex_style, bool menu) {
    LONG frame = FrameWidth(style);
    if ((ex_style & WS_EX_CLIENTEDGE) != 0) frame += kClientEdge;
    RECT insets{frame, frame, frame, frame};
    insets.top += CaptionHeight(style, ex_style);
    if (menu && (style & WS_CHILD) == 0) insets.top += kMenuBar;
    if ((style & WS_VSCROLL) != 0) insets.right += kScrollBar;
    if ((style & WS_HSCROLL) != 0) insets.bottom += kScrollBar;
    return insets;
}

// The close box of a top-level window with a caption and a system menu: a square at the right
// end of the caption; false when the window has none.
inline bool CloseBox(const RECT& window, DWORD style, DWORD ex_style, RECT& box) {
    const LONG caption = CaptionHeight(style, ex_style);
    if (caption == 0 || (style & WS_SYSMENU) == 0 || (style & WS_CHILD) != 0) return false;
    const LONG frame = FrameWidth(style);
    box = {window.right - frame - caption, window.top + frame, window.right - frame,
           window.top + frame + caption};
    return box.left < box.right && box.top < box.bottom;
}

// The menu bar of a top-level window, below its caption.
inline RECT MenuBar(const RECT& window, DWORD style, DWORD ex_style) {
    const LONG frame = FrameWidth(style);
    const LONG top = window.top + frame + CaptionHeight(style, ex_style);
    return {window.left + frame, top, window.right - frame, top + kMenuBar};
}

}  // namespace NarrixLayer
