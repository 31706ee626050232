// The layer's screen, device contexts and bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

using NarrixTest::Pixels;
using NarrixTest::Program;

// Checks the screen, device context and bitmap calls against a simulated desktop. Both tests run
// on one fixture, which resets the desktop, clipboard and recorded faults they share before each
// body. One test paints overlapping windows, reads the composed screen through a helper and then
// compares a BitBlt copy with that reading. The other follows one bitmap from selection through
// clipboard ownership to its release.
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);
constexpr COLORREF kDesktop = RGB(0x3A, 0x6E, 0xA5);
constexpr COLORREF kButtonFace = RGB(0xF0, 0xF0, 0xF0);

class Screen : public testing::Test {
protected:
    void SetUp() override {
        // A failed reset is fatal, so the test body does not run on a desktop left over from an
        // earlier test.
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        NarrixTest::ResetClipboard();
        NarrixTest::ClearLayerFaults();
    }
    // Runs after the body's locals, such as its Program objects, are destroyed, and also when an
    // ASSERT ended the body early.
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }
};

TEST_F(Screen, ShowsTheWindowsInZOrderAndCopiesWhatItShows) {
    Program back(u"C:\\Programs\\back.exe");
    Program front(u"C:\\Programs\\front.exe");
    // Popup windows without a frame: the client area is the whole window.
    const HWND lower = back.Create(u"Frame", u"", WS_POPUP | WS_VISIBLE, nullptr, 0, nullptr,
                                   {100, 100, 300, 300});
    back.Paint(lower, {0, 0, 200, 200}, kRed);
    const HWND upper = front.Create(u"Frame", u"", WS_POPUP | WS_VISIBLE, nullptr, 0, nullptr,
                                    {200, 200, 400, 400});
    front.Paint(upper, {0, 0, 50, 50}, kBlue);

    // Index (x, y) here is screen point (90 + x, 90 + y). Right and bottom are exclusive, so 410 -
    // 90 gives 320 pixels a side and 319 is the last index.
    const Pixels shown = NarrixTest::ScreenPixels({90, 90, 410, 410});
    EXPECT_EQ(shown.At(0, 0), kDesktop);
    EXPECT_EQ(shown.At(10, 10), kRed);           // (100, 100)
    EXPECT_EQ(shown.At(110, 110), kBlue);        // (200, 200): the upper window covers it
    // The lower window is red at this point too, so red here would mean that the stacking order
    // was ignored.
    EXPECT_EQ(shown.At(200, 200), kButtonFace);  // (290, 290): upper, not painted there
    EXPECT_EQ(shown.At(300, 300), kButtonFace);  // (390, 390)
    EXPECT_EQ(shown.At(319, 319), kDesktop);

    // A copy of the screen area into a bitmap holds exactly what the screen shows.
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 320, 320);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    ASSERT_NE(previous, nullptr);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 320, 320, screen, 90, 90, SRCCOPY | CAPTUREBLT));
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 10}, {110, 110}, {200, 200}, {319, 319}}) {
        EXPECT_EQ(GetPixel(memory, x, y), shown.At(x, y)) << x << "," << y;
    }
    // The bitmap has to leave the context before DeleteObject below can succeed.
    EXPECT_EQ(SelectObject(memory, previous), bitmap);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(Screen, ObjectsFollowTheSelectionAndOwnershipRules) {
    const HDC screen = GetDC(nullptr);
    const HDC first = CreateCompatibleDC(screen);
    const HDC second = CreateCompatibleDC(screen);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 10), nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    const HGDIOBJ original = SelectObject(first, bitmap);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);  // a bitmap is in one context at a time
    EXPECT_FALSE(DeleteObject(bitmap));                // nor deleted while selected
    SelectObject(first, original);

    SIZE size{};
    const WCHAR text[] = u"Four";
    ASSERT_TRUE(GetTextExtentPoint32W(first, text, 4, &size));
    // Four letters at 8 pixels each in the context's initial font; the GUI font selected next
    // gives 28, an average of 7.
    EXPECT_EQ(size.cx, 32);
    EXPECT_EQ(size.cy, 16);
    SelectObject(first, GetStockObject(DEFAULT_GUI_FONT));
    ASSERT_TRUE(GetTextExtentPoint32W(first, text, 4, &size));
    EXPECT_EQ(size.cx, 28);
    EXPECT_EQ(size.cy, 15);
    EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));  // harmless: stock objects stay
    EXPECT_NE(GetStockObject(DEFAULT_GUI_FONT), nullptr);

    // Once on the clipboard the bitmap is the clipboard's.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    Program owner(u"C:\\Programs\\owner.exe");
    const HWND window = owner.Create(u"Frame", u"", WS_OVERLAPPED);
    // Opening with a real window lets EmptyClipboard make it the owner; the round above, opened
    // with null, left no owner.
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_BITMAP, bitmap), bitmap);
    ASSERT_TRUE(CloseClipboard());
    ASSERT_TRUE(NarrixTest::ClipboardBitmap().has_value());
    EXPECT_EQ(NarrixTest::ClipboardBitmap()->width, 4);
    EXPECT_FALSE(DeleteObject(bitmap));
    // Counted since SetUp, so the refusals while the bitmap was selected added no fault beyond
    // this one.
    EXPECT_EQ(NarrixTest::LayerFaults().size(), 1u);
    NarrixTest::ClearLayerFaults();
    EXPECT_TRUE(NarrixTest::PutClipboardText(u"replaced"));  // the clipboard lets it go
    EXPECT_FALSE(NarrixTest::ClipboardBitmap().has_value());
    EXPECT_FALSE(DeleteObject(bitmap));  // gone
    DeleteDC(first);
    DeleteDC(second);
    ReleaseDC(nullptr, screen);
}

}  // namespace
