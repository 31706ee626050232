// Painting: WM_PAINT until BeginPaint validates, the background erase, DrawTextW's layout as it
// records it, and the system's cursors and icons.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Controls.h"
#include "Desktop.h"
#include "win32.h"

namespace {

using NarrixTest::Program;

// The window procedure raises the counters on the program's thread while the test reads them on
// its own, so they are atomic.
std::atomic<int> Paints{0};
std::atomic<int> Erased{0};  // paints whose background was left to them

// BeginPaint marks the window as valid; without it the system would keep sending WM_PAINT. It also
// has the background erased first, and fErase stays set when the class has no brush to do so.
LRESULT CALLBACK Painter(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, first, second);
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    ++Paints;
    if (paint.fErase) ++Erased;
    RECT client{};
    GetClientRect(window, &client);
    DrawTextW(dc, u"&Painted", -1, &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EndPaint(window, &paint);
    return 0;
}

class Paint : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        Paints = 0;
        Erased = 0;
    }
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }

    // A window of the painter class: 200 x 100 client pixels under a thin border.
    HWND Create(HBRUSH background) {
        HWND window = nullptr;
        // The window is created hidden and then shown from the program's thread, which also has to
        // run its window procedure.
        program_.Run([&] {
            WNDCLASSW painter{};
            painter.lpfnWndProc = Painter;
            painter.hbrBackground = background;
            // A brush belongs to the class, not the window, and a class name can be registered
            // only once in a program. Two names let one test use both kinds of window.
            painter.lpszClassName = background != nullptr ? u"Filled" : u"Bare";
            RegisterClassW(&painter);
            // The one-pixel border takes a pixel from each side, so 202 x 102 leaves the 200 x 100
            // that the centring below counts on.
            window = CreateWindowExW(0, painter.lpszClassName, u"", WS_POPUP | WS_BORDER, 10, 10,
                                     202, 102, nullptr, nullptr, nullptr, nullptr);
            ShowWindow(window, SW_SHOW);
        });
        return window;
    }

    Program program_{u"C:\\Programs\\one.exe"};
};

TEST_F(Paint, AShownWindowIsPaintedOnceUntilInvalidatedAgain) {
    // A class can name a system colour in place of a brush, as the colour's index plus one.
    const HWND window = Create(reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Paints, 1);
    EXPECT_EQ(Erased, 0);  // the class's brush filled it
    const HDC dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
    ReleaseDC(window, dc);
    InvalidateRect(window, nullptr, TRUE);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Paints, 2);

    // Each paint starts the record anew: one text, single-line, centred both ways.
    const auto drawn = NarrixTest::DrawnTexts(window);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, u"&Painted");
    ASSERT_EQ(drawn[0].lines.size(), 1u);
    EXPECT_EQ(drawn[0].lines[0].text, u"Painted");
    // The ampersand marks a prefix and is not drawn, so seven cells of 8 pixels are centred: (200
    // - 56) / 2 = 72. One row of 16 pixels in 100 starts at 42.
    EXPECT_EQ(drawn[0].lines[0].at.x, (200 - 7 * 8) / 2);
    EXPECT_EQ(drawn[0].lines[0].at.y, (100 - 16) / 2);

    // This is a second window with its own first paint, so the total rises from 2 to 3.
    Create(nullptr);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(Erased, 1);  // no brush: the painter is told to erase
    EXPECT_EQ(Paints, 3);
}

TEST_F(Paint, DrawTextLaysOutLinesAsItsFlagsSay) {
    const HWND window = Create(nullptr);
    ASSERT_TRUE(NarrixTest::Settle());
    struct Case {
        const char* name;
        std::u16string text;
        UINT format;
        RECT rect;
        std::vector<std::u16string> lines;
        std::vector<POINT> at;
        // The value DrawTextW returns: the distance from the rectangle's top to the bottom of the
        // text, not just the text's height. One row at the bottom of 10 to 60 gives 50.
        int result;
    };
    // With cells of 8 x 16 pixels, "three" is 40 wide and starts at (100 - 40) / 2 = 30. The
    // single line keeps CR and LF as two of its four characters, so it starts at 110 - 32 = 78 and
    // at 60 - 16 = 44. In the 64 pixels of the third case eight characters fit: "aa bb" does,
    // adding "cc" would not, and the spaces at the break are dropped. Four rows give 64.
    const Case cases[] = {
        {"lines at the top, DT_VCENTER without DT_SINGLELINE does nothing",
         u"one\r\nthree\nx",
         DT_CENTER | DT_VCENTER,
         {0, 0, 100, 100},
         {u"one", u"three", u"x"},
         {{38, 0}, {30, 16}, {46, 32}},
         48},
        {"a single line at the bottom right",
         u"a\r\nb",
         DT_SINGLELINE | DT_BOTTOM | DT_RIGHT,
         {10, 10, 110, 60},
         {u"a\r\nb"},
         {{78, 44}},
         50},
        {"words broken to the width; a longer word stays whole",
         u"aa bb  cc dddddddddddddd e",
         DT_WORDBREAK,
         {0, 0, 64, 100},
         {u"aa bb", u"cc", u"dddddddddddddd", u"e"},
         {{0, 0}, {0, 16}, {0, 32}, {0, 48}},
         64},
        {"prefixes kept", u"&a&&b", DT_NOPREFIX, {0, 0, 100, 20}, {u"&a&&b"}, {{0, 0}}, 16},
        {"prefixes taken out", u"&a&&b&", 0, {0, 0, 100, 20}, {u"a&b"}, {{0, 0}}, 16},
    };
    const HDC dc = GetDC(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DrawTextW takes a rectangle it may write to, and the cases are constant, so it gets a
        // copy.
        RECT rect = c.rect;
        EXPECT_EQ(DrawTextW(dc, c.text.c_str(), static_cast<int>(c.text.size()), &rect, c.format),
                  c.result);
        const auto drawn = NarrixTest::DrawnTexts(window);
        ASSERT_FALSE(drawn.empty());
        // These calls draw outside WM_PAINT, so their records add up after the one from the
        // window's own paint, and the newest is the last.
        const NarrixTest::DrawnText& last = drawn.back();
        EXPECT_EQ(last.format, c.format);
        // The loop below indexes both lists by the same number, so a different count of lines must
        // end the test first.
        ASSERT_EQ(last.lines.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(last.lines[i].text, c.lines[i]);
            EXPECT_EQ(last.lines[i].at.x, c.at[i].x);
            EXPECT_EQ(last.lines[i].at.y, c.at[i].y);
        }
    }
    // The context's font sets the cell; DT_CALCRECT measures and draws nothing.
    const std::size_t recorded = NarrixTest::DrawnTexts(window).size();
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT measured{0, 0, 1000, 0};
    // Two rows in this font come to 30 pixels, 15 each, and the longer row of three characters to
    // 21, 7 each. The rectangle's right edge shrinks from 1000 to that width.
    EXPECT_EQ(DrawTextW(dc, u"ab\ncde", -1, &measured, DT_CALCRECT), 30);
    EXPECT_EQ(measured.right, 21);
    EXPECT_EQ(measured.bottom, 30);
    EXPECT_EQ(NarrixTest::DrawnTexts(window).size(), recorded);
    EXPECT_EQ(DrawTextW(dc, nullptr, -1, &measured, 0), 0);
    ReleaseDC(window, dc);
}

TEST(Cursors, TheSystemsCursorsLoadAndOthersDoNot) {
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    // 32512 is the number behind IDC_ARROW, so the narrow and the wide call must return the same
    // shared handle.
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)), arrow);
    EXPECT_NE(LoadCursorW(nullptr, IDC_IBEAM), arrow);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // The system's cursors are found only with a null instance; the test's own module has no
    // cursor with that number.
    EXPECT_EQ(LoadCursorA(GetModuleHandleW(nullptr), MAKEINTRESOURCEA(32512)), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, "ARROW"), nullptr);
}

TEST(Icons, TheSystemsIconsAreSharedAndCopiesOfASizeAreTheCallers) {
    const HICON shared = LoadIconW(nullptr, IDI_APPLICATION);
    ASSERT_NE(shared, nullptr);
    // LR_SHARED returns the handle that LoadIconW gave. The later call without it makes a separate
    // icon, which the caller has to destroy.
    EXPECT_EQ(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, 16, 16, LR_SHARED), shared);
    EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
    const auto own = static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), 0));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_TRUE(DestroyIcon(own));
    // The first call ended the caller's copy, so the same handle is refused the second time.
    EXPECT_FALSE(DestroyIcon(own));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    EXPECT_TRUE(DestroyIcon(shared));  // allowed; it stays
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), shared);
}

}  // namespace
