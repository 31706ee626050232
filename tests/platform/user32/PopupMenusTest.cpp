// Shortcut menus: a menu's modal loop, what it returns or posts, and the foreground rule.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../OwnerWindow.h"
#include "Desktop.h"
#include "win32.h"

namespace {

using NarrixPlatformTest::Owner;
using NarrixTest::Program;

class PopupMenus : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NarrixTest::ResetDesktop()); }
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }

    // Shows the menu of two items (the second grayed) on the owner's thread.
    std::future<UINT> Show(Owner& owner, UINT flags) {
        // Show returns while the menu is still open, so the promise has to outlive this call; the
        // lambda's copy of the shared pointer keeps it alive. A bare promise could not be captured
        // by value at all, since it cannot be copied.
        auto result = std::make_shared<std::promise<UINT>>();
        std::future<UINT> chosen = result->get_future();
        const HWND window = owner.window();
        // Start does not wait, and it must not: TrackPopupMenu returns only when the menu closes,
        // and until then the caller has to go on to choose an item or press a key.
        owner.program().Start([=] {
            const HMENU menu = CreatePopupMenu();
            AppendMenuW(menu, MF_STRING, 41, u"First");
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING | MF_GRAYED, 42, u"Grayed");
            // Under TPM_RETURNCMD the BOOL carries the chosen item's number, with 0 for a
            // dismissed menu; without that flag it only tells success.
            result->set_value(
                static_cast<UINT>(TrackPopupMenu(menu, flags, 300, 200, 0, window, nullptr)));
            DestroyMenu(menu);
        });
        return chosen;
    }
};

TEST_F(PopupMenus, ChoosingAnItemReturnsItOrPostsWmCommand) {
    Owner owner({WM_COMMAND, WM_APP + 5});
    std::future<UINT> chosen = Show(owner, TPM_RETURNCMD);
    // Show came back at once, so the menu need not be open before the desktop has settled.
    ASSERT_TRUE(NarrixTest::Settle());
    const std::optional<NarrixTest::PopupMenuRecord> open = NarrixTest::OpenPopupMenu();
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->owner, owner.window());
    EXPECT_EQ(open->at.x, 300);
    EXPECT_EQ(open->at.y, 200);
    EXPECT_EQ(NarrixTest::PopupMenuItems(),
              (std::vector<std::string>{"First|41|enabled", "-", "Grayed|42|grayed"}));
    // The thread's messages are handled while the menu is open.
    PostMessageW(owner.window(), WM_APP + 5, 1, 2);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(owner.Take(), (std::vector<Owner::Received>{{WM_APP + 5, 1, 2}}));
    // A grayed item is refused and the menu stays open, or choosing 41 next would fail.
    EXPECT_FALSE(NarrixTest::ChoosePopupMenuItem(42));
    ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(41));
    EXPECT_EQ(chosen.get(), 41u);
    EXPECT_FALSE(NarrixTest::OpenPopupMenu().has_value());
    // A wrongly posted WM_COMMAND could still be in the queue; settling lets it arrive before Take
    // looks for it.
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(owner.Take().empty());  // TPM_RETURNCMD posts nothing

    for (UINT flags : {0u, TPM_NONOTIFY}) {
        SCOPED_TRACE(flags);
        std::future<UINT> result = Show(owner, flags);
        ASSERT_TRUE(NarrixTest::Settle());
        ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(41));
        EXPECT_EQ(result.get(), static_cast<UINT>(TRUE));
        ASSERT_TRUE(NarrixTest::Settle());
        std::vector<Owner::Received> expected;
        // A menu command has the item number in the low word, 0 in the high word and a zero
        // LPARAM, so the WPARAM is plain 41. TPM_NONOTIFY suppresses the message, yet the call
        // returns TRUE both times.
        if (flags == 0) expected.push_back({WM_COMMAND, MAKEWPARAM(41, 0), 0});
        EXPECT_EQ(owner.Take(), expected);
    }
    EXPECT_FALSE(NarrixTest::ChoosePopupMenuItem(41));  // no menu open
}

TEST_F(PopupMenus, EscapeDismissesAndAClickElsewhereOnlyWhenTheOwnerWasInFront) {
    Owner owner({WM_COMMAND}, WS_OVERLAPPED | WS_VISIBLE);
    Program other(u"C:\\Programs\\other.exe");
    const HWND front = other.Create(u"Other", u"Other", WS_OVERLAPPED | WS_VISIBLE);
    ASSERT_EQ(GetForegroundWindow(), front);

    // The owner's window is behind the other program's, so a click elsewhere leaves the menu open
    // and the test has to choose an item to end its loop.
    std::future<UINT> behind = Show(owner, TPM_RETURNCMD);
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::OpenPopupMenu().has_value());
    EXPECT_FALSE(NarrixTest::OpenPopupMenu()->closes_on_click_elsewhere);
    EXPECT_FALSE(NarrixTest::ClickOutsidePopupMenu());
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(NarrixTest::OpenPopupMenu().has_value());  // it stays open
    ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(41));
    EXPECT_EQ(behind.get(), 41u);

    // With the owner in front the same click closes the menu, which then returns 0, as no item was
    // chosen.
    owner.program().Focus(owner.window());
    std::future<UINT> clicked = Show(owner, TPM_RETURNCMD);
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(NarrixTest::OpenPopupMenu()->closes_on_click_elsewhere);
    EXPECT_TRUE(NarrixTest::ClickOutsidePopupMenu());
    EXPECT_EQ(clicked.get(), 0u);

    std::future<UINT> escaped = Show(owner, TPM_RETURNCMD);
    ASSERT_TRUE(NarrixTest::Settle());
    NarrixTest::Press('A');  // the menu takes the keys: the window sees none
    NarrixTest::Press(VK_ESCAPE);
    EXPECT_EQ(escaped.get(), 0u);
    ASSERT_TRUE(NarrixTest::Settle());
    // Only the release of Esc, after the menu had closed, reaches the window.
    EXPECT_EQ(owner.program().Received(),
              (std::vector<NarrixTest::KeyMessage>{{owner.window(), WM_KEYUP, VK_ESCAPE}}));
}

TEST_F(PopupMenus, AMenuNeedsAMenuAndAWindowOfTheThreadAndEndsOnQuit) {
    Owner owner;
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"One");
    // Both arguments are wrong here, the menu null and the window another thread's; the error
    // shows that the menu is checked first.
    EXPECT_FALSE(TrackPopupMenu(nullptr, TPM_RETURNCMD, 0, 0, 0, owner.window(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.window(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);  // another thread's window

    auto quit = std::make_shared<std::promise<std::pair<UINT, bool>>>();
    std::future<std::pair<UINT, bool>> ended = quit->get_future();
    const HWND window = owner.window();
    // The quit is pending before the menu opens, so the menu's loop ends with 0. The menu itself
    // was made on the test's thread: only the window has to belong to the thread that tracks it.
    owner.program().Start([=] {
        PostQuitMessage(3);
        const UINT chosen =
            static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, window, nullptr));
        MSG message{};
        // The quit is posted again for the program's own loop.
        const bool again =
            PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.wParam == 3;
        quit->set_value({chosen, again});
    });
    EXPECT_EQ(ended.get(), (std::pair<UINT, bool>{0, true}));
    // The owner's thread uses the menu until the promise is set, so it is destroyed only after
    // get() has returned.
    DestroyMenu(menu);
}

}  // namespace
