// The notification area, shortcut menus, registered messages and icons: an icon's life and what
// the shell reports on its callback, the task bar's restart, and a menu's modal loop with the
// foreground rule.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string_view>
#include <vector>

#include "Desktop.h"
#include "win32.h"

namespace {

using NarrixTest::IconGesture;
using NarrixTest::Program;
using namespace std::string_view_literals;

constexpr UINT kCallback = WM_APP + 7;

// A program whose window records the messages it is posted of the numbers watched.
class Owner {
public:
    explicit Owner(std::vector<UINT> watched = {kCallback}, DWORD style = WS_OVERLAPPED)
        : watched_(std::move(watched)) {
        window_ = program_.Create(
            u"IconOwner", u"Owner", style, nullptr, 0,
            [this](HWND, UINT message, WPARAM first, LPARAM second, LRESULT& result) {
                for (UINT each : watched_) {
                    if (each == message) {
                        std::lock_guard<std::mutex> lock(lock_);
                        received_.push_back({message, first, second});
                        result = 0;
                        return true;
                    }
                }
                return false;
            });
    }
    struct Received {
        UINT message;
        WPARAM first;
        LPARAM second;
        bool operator==(const Received&) const = default;
    };
    std::vector<Received> Take() {
        std::lock_guard<std::mutex> lock(lock_);
        return std::exchange(received_, {});
    }
    HWND window() const { return window_; }
    Program& program() { return program_; }

private:
    std::vector<UINT> watched_;
    Program program_{u"C:\\Programs\\owner.exe"};
    HWND window_ = nullptr;
    std::mutex lock_;
    std::vector<Received> received_;
};

NOTIFYICONDATAW Data(HWND window, UINT id, UINT flags) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = flags;
    data.uCallbackMessage = kCallback;
    data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    return data;
}

class NotifyIcons : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NarrixTest::ResetDesktop()); }
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }
};

TEST_F(NotifyIcons, AnIconIsAddedChangedAndDeletedByItsWindowAndId) {
    Owner owner;
    NOTIFYICONDATAW data = Data(owner.window(), 3, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    std::u16string long_tip(200, u'x');
    long_tip.copy(data.szTip, 127);
    data.szTip[127] = 0;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));  // that window and id have one
    NOTIFYICONDATAW other = Data(owner.window(), 4, NIF_TIP);
    u"Second"sv.copy(other.szTip, 6);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &other));

    std::vector<NarrixTest::NotifyIconRecord> icons = NarrixTest::NotifyIcons();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].window, owner.window());
    EXPECT_EQ(icons[0].id, 3u);
    EXPECT_EQ(icons[0].callback, kCallback);
    EXPECT_EQ(icons[0].icon, LoadIconW(nullptr, IDI_APPLICATION));
    EXPECT_EQ(icons[0].tip, std::u16string(127, u'x'));
    EXPECT_EQ(icons[0].version, 0u);
    EXPECT_EQ(icons[1].callback, 0u);  // no NIF_MESSAGE
    EXPECT_EQ(icons[1].tip, u"Second");

    // Only the members the flags name change.
    NOTIFYICONDATAW change = Data(owner.window(), 3, NIF_TIP | NIF_SHOWTIP | NIF_STATE);
    u"Now\nTwo lines"sv.copy(change.szTip, 13);
    change.dwState = NIS_HIDDEN;
    change.dwStateMask = NIS_HIDDEN;
    change.uCallbackMessage = WM_APP + 99;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &change));
    icons = NarrixTest::NotifyIcons();
    EXPECT_EQ(icons[0].tip, u"Now\nTwo lines");
    EXPECT_TRUE(icons[0].show_tip);
    EXPECT_EQ(icons[0].state, NIS_HIDDEN);
    EXPECT_EQ(icons[0].callback, kCallback);

    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
    ASSERT_EQ(NarrixTest::NotifyIcons().size(), 1u);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &other));
}

TEST_F(NotifyIcons, CallsWithoutAWindowOrOfAnotherSizeFailAndAnIconOutlivesItsWindow) {
    NOTIFYICONDATAW data = Data(reinterpret_cast<HWND>(0x4321), 1, NIF_TIP);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
    HWND gone = nullptr;
    {
        Owner owner;
        gone = owner.window();
        data = Data(gone, 1, NIF_TIP);
        data.cbSize = 88;  // the size of a record of another era
        EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        data.cbSize = sizeof data;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    }
    // The program has ended; its icon stays until deleted.
    ASSERT_EQ(NarrixTest::NotifyIcons().size(), 1u);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
}

TEST_F(NotifyIcons, VersionsAndBalloons) {
    Owner owner;
    NOTIFYICONDATAW data = Data(owner.window(), 1, NIF_MESSAGE);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    for (UINT version : {5u, 2u}) {
        data.uVersion = version;
        EXPECT_FALSE(Shell_NotifyIconW(NIM_SETVERSION, &data)) << version;
    }
    data.uVersion = NOTIFYICON_VERSION_4;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &data));
    EXPECT_EQ(NarrixTest::NotifyIcons()[0].version, NOTIFYICON_VERSION_4);

    NOTIFYICONDATAW balloon = Data(owner.window(), 1, NIF_INFO);
    u"Title"sv.copy(balloon.szInfoTitle, 5);
    u"Text of it"sv.copy(balloon.szInfo, 10);
    balloon.dwInfoFlags = NIIF_WARNING;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &balloon));
    NOTIFYICONDATAW none = Data(owner.window(), 1, NIF_INFO);  // empty: takes it away
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &none));
    ASSERT_TRUE(NarrixTest::Settle());
    const std::vector<NarrixTest::BalloonRecord> shown = NarrixTest::Balloons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, u"Title");
    EXPECT_EQ(shown[0].text, u"Text of it");
    EXPECT_EQ(shown[0].flags, NIIF_WARNING);
    EXPECT_EQ(owner.Take(),
              (std::vector<Owner::Received>{{kCallback, 0, MAKELPARAM(NIN_BALLOONSHOW, 1)}}));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
}

TEST_F(NotifyIcons, TheShellReportsEachGestureAsTheIconsVersionAsks) {
    struct Case {
        IconGesture gesture;
        std::vector<UINT> modern;  // version 4: the low word of the second parameter
        std::vector<UINT> old;     // version 0: the second parameter
    };
    const Case cases[] = {
        {IconGesture::Hover, {WM_MOUSEMOVE}, {WM_MOUSEMOVE}},
        {IconGesture::RightClick,
         {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU},
         {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {IconGesture::LeftClick,
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT},
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {IconGesture::DoubleClick,
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {IconGesture::MenuKey, {WM_CONTEXTMENU}, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {IconGesture::SelectKey, {NIN_KEYSELECT}, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {IconGesture::BalloonClick, {NIN_BALLOONUSERCLICK}, {}},
    };
    Owner owner({kCallback}, WS_OVERLAPPED | WS_VISIBLE);
    NOTIFYICONDATAW old = Data(owner.window(), 8, NIF_MESSAGE);
    NOTIFYICONDATAW modern = Data(owner.window(), 9, NIF_MESSAGE);
    modern.uVersion = NOTIFYICON_VERSION_4;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &old));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &modern));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &modern));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gesture));
        ASSERT_TRUE(NarrixTest::UseNotifyIcon(owner.window(), 9, c.gesture));
        ASSERT_TRUE(NarrixTest::UseNotifyIcon(owner.window(), 8, c.gesture));
        ASSERT_TRUE(NarrixTest::Settle());
        std::vector<Owner::Received> expected;
        // The second icon sits 24 pixels left of the first.
        for (UINT event : c.modern) {
            expected.push_back({kCallback, MAKEWPARAM(1216, 1004), MAKELPARAM(event, 9)});
        }
        for (UINT event : c.old) expected.push_back({kCallback, 8, static_cast<LPARAM>(event)});
        EXPECT_EQ(owner.Take(), expected);
    }
    // A click in the task bar takes the foreground from the program and moves the pointer.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    POINT pointer{};
    GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, 1240);
    EXPECT_EQ(pointer.y, 1004);
    EXPECT_FALSE(NarrixTest::UseNotifyIcon(owner.window(), 10, IconGesture::RightClick));
    Shell_NotifyIconW(NIM_DELETE, &old);
    Shell_NotifyIconW(NIM_DELETE, &modern);
}

TEST_F(NotifyIcons, ARestartedTaskBarIsEmptyAndTellsEveryTopLevelWindow) {
    const UINT created = RegisterWindowMessageW(u"TaskbarCreated");
    Owner hidden({created});
    Owner shown({created}, WS_OVERLAPPED | WS_VISIBLE);
    NOTIFYICONDATAW data = Data(hidden.window(), 1, NIF_TIP);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));

    NarrixTest::StopTaskbar();
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(hidden.Take().empty());

    NarrixTest::StartTaskbar();
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(hidden.Take(), (std::vector<Owner::Received>{{created, 0, 0}}));
    EXPECT_EQ(shown.Take(), (std::vector<Owner::Received>{{created, 0, 0}}));
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
}

TEST(RegisteredMessages, OneNumberPerNameWithoutRegardToCase) {
    const UINT first = RegisterWindowMessageW(u"NarrixLayerTestMessage");
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(u"narrixlayertestMESSAGE"), first);
    EXPECT_NE(RegisterWindowMessageW(u"NarrixLayerOtherMessage"), first);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Icons, TheSystemsIconsAreSharedAndCopiesOfASizeAreTheCallers) {
    const HICON shared = LoadIconW(nullptr, IDI_APPLICATION);
    ASSERT_NE(shared, nullptr);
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
    EXPECT_FALSE(DestroyIcon(own));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    EXPECT_TRUE(DestroyIcon(shared));  // allowed; it stays
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), shared);
}

// ---------------------------------------------------------------------------------------------
// Shortcut menus

class PopupMenus : public NotifyIcons {
protected:
    // Shows the menu of two items (the second grayed) on the owner's thread.
    std::future<UINT> Show(Owner& owner, UINT flags) {
        auto result = std::make_shared<std::promise<UINT>>();
        std::future<UINT> chosen = result->get_future();
        const HWND window = owner.window();
        owner.program().Start([=] {
            const HMENU menu = CreatePopupMenu();
            AppendMenuW(menu, MF_STRING, 41, u"First");
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING | MF_GRAYED, 42, u"Grayed");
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
    EXPECT_FALSE(NarrixTest::ChoosePopupMenuItem(42));
    ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(41));
    EXPECT_EQ(chosen.get(), 41u);
    EXPECT_FALSE(NarrixTest::OpenPopupMenu().has_value());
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

    std::future<UINT> behind = Show(owner, TPM_RETURNCMD);
    ASSERT_TRUE(NarrixTest::Settle());
    ASSERT_TRUE(NarrixTest::OpenPopupMenu().has_value());
    EXPECT_FALSE(NarrixTest::OpenPopupMenu()->closes_on_click_elsewhere);
    EXPECT_FALSE(NarrixTest::ClickOutsidePopupMenu());
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_TRUE(NarrixTest::OpenPopupMenu().has_value());  // it stays open
    ASSERT_TRUE(NarrixTest::ChoosePopupMenuItem(41));
    EXPECT_EQ(behind.get(), 41u);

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
    EXPECT_FALSE(TrackPopupMenu(nullptr, TPM_RETURNCMD, 0, 0, 0, owner.window(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.window(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);  // another thread's window

    auto quit = std::make_shared<std::promise<std::pair<UINT, bool>>>();
    std::future<std::pair<UINT, bool>> ended = quit->get_future();
    const HWND window = owner.window();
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
    DestroyMenu(menu);
}

}  // namespace
