// Acknowledgment tips: a one-line tip beside the mouse pointer that stays until the mouse moves,
// the spoken acknowledgment, and the speaking of what was captured.
#include "TavixWinCapture.h"

POINT TipPoint{};

namespace {

constexpr int kPaddingX = 22;  // the tip's width beyond its text
constexpr int kPaddingY = 12;
constexpr int kOffset = 18;       // from the pointer to the tip, right and down
constexpr int kFlipGap = 12;      // from the pointer to a tip that opens left or up
constexpr UINT kPollPeriod = 30;  // ms

}  // namespace

void ShowTip(const WCHAR* text) {
    bool visual = Settings.VisualTip != 0;
    if (Settings.VoiceTip) {
        if (TavixSpeechCallback != nullptr) {
            if (text[0] != 0) TavixSpeechCallback(text);
        } else {
            visual = true;  // no speech: the tip is shown in place of the spoken one
        }
    }
    if (visual && TipWindow != nullptr) ShowTipVisual(text);
    if (Settings.SpeakAfter && TavixSpeechCallback != nullptr && !ImageOnClipboard && Used != 0 &&
        Buffer[0] != 0) {
        TavixSpeechCallback(Buffer);
    }
}

void ShowTipVisual(const WCHAR* text) {
    GetCursorPos(&TipPoint);
    SIZE extent{};
    const HDC context = GetDC(TipWindow);
    const HGDIOBJ previous = SelectObject(context, GetStockObject(DEFAULT_GUI_FONT));
    int length = 0;
    while (text[length] != 0) ++length;
    GetTextExtentPoint32W(context, text, length, &extent);
    SelectObject(context, previous);
    ReleaseDC(TipWindow, context);

    const int width = extent.cx + kPaddingX;
    const int height = extent.cy + kPaddingY;
    int x = TipPoint.x + kOffset;
    int y = TipPoint.y + kOffset;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (x + width > work.right) x = TipPoint.x - width - kFlipGap;
    if (y + height > work.bottom) y = TipPoint.y - height - kFlipGap;
    SetWindowPos(TipWindow, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // The text goes in once the tip has its new size, and the whole tip is drawn again: a text
    // set first is drawn in the old size, which leaves pieces of both texts behind.
    SetWindowTextW(TipWindow, text);
    InvalidateRect(TipWindow, nullptr, TRUE);
    UpdateWindow(TipWindow);
    SetTimer(MainWindow, TIMER_TIP, kPollPeriod, nullptr);
}

void HideTip() {
    KillTimer(MainWindow, TIMER_TIP);
    if (TipWindow != nullptr) ShowWindow(TipWindow, SW_HIDE);
}

void PollTipMouse() {
    POINT now{};
    GetCursorPos(&now);
    if (now.x == TipPoint.x && now.y == TipPoint.y) return;
    HideTip();
}
