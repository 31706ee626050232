// Menus: building, check marks by command, reading back, destruction with the window, and the
// user choosing an item.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "Controls.h"
#include "Desktop.h"
#include "win32.h"

namespace {

using NarrixTest::Program;

class Menus : public testing::Test {
protected:
    // Remembers how many menus exist so that TearDown can ask for the same number instead of zero.
    // A test must therefore destroy its menus itself or leave that to a window or program that
    // ends before TearDown.
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        menus_ = NarrixTest::LiveMenus();
    }
    void TearDown() override {
        EXPECT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(NarrixTest::LiveMenus(), menus_);  // nothing left behind
    }
    std::size_t menus_ = 0;
};

TEST_F(Menus, ABarWithAPopupOfItemsReadsBack) {
    const HMENU bar = CreateMenu();
    const HMENU popup = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(popup, MF_STRING, 11, u"&First"));
    ASSERT_TRUE(AppendMenuW(popup, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(popup, MF_STRING | MF_GRAYED, 12, u"Second"));
    ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"&Menu"));
    // The popup already belongs to the bar, and attaching it a second time is refused.
    EXPECT_FALSE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"Again"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A string item needs its text. The refused call adds nothing, so the popup still counts three
    // items below.
    EXPECT_FALSE(AppendMenuW(popup, MF_STRING, 13, nullptr));

    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetSubMenu(bar, 0), popup);
    // An item that opens a popup has no command id and reads back as -1, while the separator reads
    // back the 0 it was given.
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    EXPECT_EQ(GetMenuItemID(popup, 0), 11u);
    EXPECT_EQ(GetMenuItemID(popup, 1), 0u);
    EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(popup, 12, MF_BYCOMMAND), MF_GRAYED);
    WCHAR text[16] = {};
    EXPECT_EQ(GetMenuStringW(popup, 11, text, 16, MF_BYCOMMAND), 6);
    EXPECT_EQ(std::u16string(text), u"&First");
    // The size includes the null, so 4 leaves room for three characters. The ampersand is an
    // ordinary character here and counts.
    EXPECT_EQ(GetMenuStringW(popup, 11, text, 4, MF_BYCOMMAND), 3);
    EXPECT_EQ(std::u16string(text), u"&Fi");

    // By command the popups are searched too; the previous state comes back.
    EXPECT_EQ(CheckMenuItem(bar, 11, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // MF_BYCOMMAND is zero, so leaving it out still means a search by command. The item was
    // already checked, and that previous state is what comes back.
    EXPECT_EQ(CheckMenuItem(popup, 11, MF_CHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(popup, 0, MF_BYPOSITION), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(popup, 11, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(popup, 11, MF_BYCOMMAND), MF_UNCHECKED);
    // A missing item gives -1, which can't be mistaken for a previous state, as MF_UNCHECKED is 0.
    EXPECT_EQ(CheckMenuItem(popup, 99, MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(CheckMenuItem(popup, 9, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(-1));

    // The bar takes its popup with it.
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(popup));
    EXPECT_FALSE(DestroyMenu(popup));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_EQ(GetMenuItemCount(popup), -1);
}

TEST_F(Menus, AWindowsMenuBarGoesWithItAndAddsToItsFrame) {
    Program program(u"C:\\Programs\\one.exe");
    // Menus belong to no thread, so the test can build them itself, but the window must be created
    // inside the program.
    const HMENU bar = CreateMenu();
    const HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 7, u"Item");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"&File");
    HWND window = nullptr;
    program.Run([&] {
        window = CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                 300, nullptr, bar, nullptr, nullptr);
    });
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetMenu(window), bar);
    RECT client{};
    GetClientRect(window, &client);
    // The frame's parts, the menu bar's row among them, leave 241 of the window's 300 pixels to
    // the client area.
    EXPECT_EQ(client.bottom, 300 - 8 - 23 - 20 - 8);
    program.Run([&] {
        EXPECT_EQ(CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                  reinterpret_cast<HMENU>(0x12345), nullptr, nullptr),
                  nullptr);
        // The last error is kept per thread, so it has to be read in the same Run as the failed
        // call.
        EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
        // Only the thread that created a window can destroy it.
        DestroyWindow(window);
    });
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(popup));

    // A program that ends takes the menus of its windows along.
    const HMENU other = CreateMenu();
    {
        // The inner scope ends the program without destroying its window first, so the menu must
        // go through the program's end alone.
        Program ending(u"C:\\Programs\\two.exe");
        ending.Run([&] {
            CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, other,
                            nullptr, nullptr);
        });
    }
    EXPECT_FALSE(IsMenu(other));
}

// A window procedure is a plain function without room for the test's own data, so the commands are
// collected in a global list under a lock.
std::mutex CommandsLock;
std::vector<std::pair<WPARAM, LPARAM>> Commands;

// Returns 0 for the commands it records and leaves everything else to DefWindowProcW.
LRESULT CALLBACK RecordCommands(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_COMMAND) {
        std::lock_guard<std::mutex> lock(CommandsLock);
        Commands.emplace_back(first, second);
        return 0;
    }
    return DefWindowProcW(window, message, first, second);
}

TEST_F(Menus, ChoosingAnEnabledItemActivatesTheWindowAndPostsItsCommand) {
    Program program(u"C:\\Programs\\one.exe");
    const HWND other = program.Create(u"Other", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const HMENU bar = CreateMenu();
    const HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 2001, u"On");
    AppendMenuW(popup, MF_STRING | MF_GRAYED, 2002, u"Off");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"&Options");
    HWND window = nullptr;
    program.Run([&] {
        WNDCLASSW recorder{};
        recorder.lpfnWndProc = RecordCommands;
        recorder.lpszClassName = u"Recorder";
        RegisterClassW(&recorder);
        window = CreateWindowExW(0, u"Recorder", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100,
                                 400, 300, nullptr, bar, nullptr, nullptr);
    });
    ASSERT_NE(window, nullptr);
    // The other window is put in front first; otherwise the later foreground check would pass even
    // if choosing an item activated nothing.
    program.Focus(other);
    EXPECT_FALSE(NarrixTest::ChooseMenuItem(window, 2002));  // greyed
    EXPECT_FALSE(NarrixTest::ChooseMenuItem(window, 2003));  // no such item
    EXPECT_FALSE(NarrixTest::ChooseMenuItem(other, 2001));   // no menu bar
    ASSERT_TRUE(NarrixTest::ChooseMenuItem(window, 2001));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(GetForegroundWindow(), window);
    std::lock_guard<std::mutex> lock(CommandsLock);
    // A command from a menu has 0 in the high word and no control handle. The single entry also
    // shows that the three refused choices sent nothing to this window.
    EXPECT_EQ(Commands, (std::vector<std::pair<WPARAM, LPARAM>>{{MAKEWPARAM(2001, 0), 0}}));
}

}  // namespace
