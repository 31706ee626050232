// The notification area: an icon's life and what the shell reports on its callback, and the task
// bar's restart.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string_view>
#include <vector>

#include "../OwnerWindow.h"
#include "Desktop.h"
#include "win32.h"

namespace {

using NarrixPlatformTest::kCallback;
using NarrixPlatformTest::Owner;
using NarrixTest::IconGesture;
using NarrixTest::Program;
using namespace std::string_view_literals;

// Zero-fills the record, so members a test leaves alone read as zero or empty text. The callback
// message and the icon are set whatever the flags say, which lets a test show that a member
// without its flag is ignored.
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

// Starts each test from a reset desktop and lets the shell's work settle at the end. An icon
// outlives its window, so the tests delete the icons they add instead of leaving that to the
// Owner.
class NotifyIcons : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a desktop that
    // did not reset.
    void SetUp() override { ASSERT_TRUE(NarrixTest::ResetDesktop()); }
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }
};

TEST_F(NotifyIcons, AnIconIsAddedChangedAndDeletedByItsWindowAndId) {
    Owner owner;
    NOTIFYICONDATAW data = Data(owner.window(), 3, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    std::u16string long_tip(200, u'x');
    // copy writes at most 127 of the 200 units and adds no NUL. szTip holds 128 units, so index
    // 127 is left for the terminator and the tip read back is 127 long.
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
    // A system icon is shared, so loading it again gives the same handle and the two can be
    // compared.
    EXPECT_EQ(icons[0].icon, LoadIconW(nullptr, IDI_APPLICATION));
    EXPECT_EQ(icons[0].tip, std::u16string(127, u'x'));
    // Adding alone leaves an icon at version 0; a later NIM_SETVERSION is what raises it.
    EXPECT_EQ(icons[0].version, 0u);
    EXPECT_EQ(icons[1].callback, 0u);  // no NIF_MESSAGE
    EXPECT_EQ(icons[1].tip, u"Second");

    // Only the members the flags name change.
    NOTIFYICONDATAW change = Data(owner.window(), 3, NIF_TIP | NIF_SHOWTIP | NIF_STATE);
    u"Now\nTwo lines"sv.copy(change.szTip, 13);
    change.dwState = NIS_HIDDEN;
    // The mask picks the bits of dwState that count; with a zero mask NIS_HIDDEN would be ignored.
    change.dwStateMask = NIS_HIDDEN;
    // A decoy: without NIF_MESSAGE this value must not replace kCallback, which is checked below.
    change.uCallbackMessage = WM_APP + 99;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &change));
    icons = NarrixTest::NotifyIcons();
    EXPECT_EQ(icons[0].tip, u"Now\nTwo lines");
    EXPECT_TRUE(icons[0].show_tip);
    EXPECT_EQ(icons[0].state, NIS_HIDDEN);
    EXPECT_EQ(icons[0].callback, kCallback);

    // Window and id alone pick the icon to delete. Afterwards the same record can neither delete
    // nor modify, while the other icon of the same window, id 4, stays.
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
        // The window exists this time, so the error must come from the size. The same record with
        // only cbSize put right is added below.
        data.cbSize = 88;  // the size of a record of another era
        EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        data.cbSize = sizeof data;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    }
    // The program has ended; its icon stays until deleted.
    ASSERT_EQ(NarrixTest::NotifyIcons().size(), 1u);
    // The window is destroyed by now, yet its handle value still finds the icon: deleting does not
    // ask for a live window as adding does.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
}

TEST_F(NotifyIcons, VersionsAndBalloons) {
    Owner owner;
    NOTIFYICONDATAW data = Data(owner.window(), 1, NIF_MESSAGE);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    // 5 lies above NOTIFYICON_VERSION_4 and 2 lies between the known versions; both are refused on
    // an icon that exists, so the version is the only reason.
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
    // Two NIF_INFO changes leave one record: the one with empty text takes the balloon away and
    // does not count as another.
    const std::vector<NarrixTest::BalloonRecord> shown = NarrixTest::Balloons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, u"Title");
    EXPECT_EQ(shown[0].text, u"Text of it");
    EXPECT_EQ(shown[0].flags, NIIF_WARNING);
    // For version 4 the second parameter holds the event in its low word and the icon's id, 1, in
    // its high word. The first parameter is 0 for this report, and taking the balloon away adds no
    // report.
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
    // Version 4 adds WM_CONTEXTMENU or NIN_SELECT after the button messages; a double click
    // selects once, after the first button up. The keys send version 4 one message each, where
    // version 0 gets a button down and up instead. A balloon click tells version 0 nothing here.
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
    // Only this icon gets NIM_SETVERSION, so id 8 stays at version 0 and both styles can be
    // compared on one window.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &modern));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gesture));
        // Icon 9 is used before icon 8, and the expected list below is built in that order.
        // Swapping these calls would break both that comparison and the pointer position checked
        // after the loop.
        ASSERT_TRUE(NarrixTest::UseNotifyIcon(owner.window(), 9, c.gesture));
        ASSERT_TRUE(NarrixTest::UseNotifyIcon(owner.window(), 8, c.gesture));
        ASSERT_TRUE(NarrixTest::Settle());
        std::vector<Owner::Received> expected;
        // The second icon sits 24 pixels left of the first.
        for (UINT event : c.modern) {
            // The first parameter packs the place, x low and y high: 1240 - 24 = 1216, and 1004.
            // The second packs event and id, so WM_MOUSEMOVE (0x0200) on icon 9 arrives as
            // 0x00090200.
            expected.push_back({kCallback, MAKEWPARAM(1216, 1004), MAKELPARAM(event, 9)});
        }
        // Version 0 passes the id, 8, as the first parameter and the bare event as the second,
        // with no place.
        for (UINT event : c.old) expected.push_back({kCallback, 8, static_cast<LPARAM>(event)});
        EXPECT_EQ(owner.Take(), expected);
    }
    // A click in the task bar takes the foreground from the program and moves the pointer.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    POINT pointer{};
    GetCursorPos(&pointer);
    // The pointer rests on icon 8, the last one used in each round.
    EXPECT_EQ(pointer.x, 1240);
    EXPECT_EQ(pointer.y, 1004);
    EXPECT_FALSE(NarrixTest::UseNotifyIcon(owner.window(), 10, IconGesture::RightClick));
    Shell_NotifyIconW(NIM_DELETE, &old);
    Shell_NotifyIconW(NIM_DELETE, &modern);
}

TEST_F(NotifyIcons, ARestartedTaskBarIsEmptyAndTellsEveryTopLevelWindow) {
    // The number behind this name is given out at run time, so each Owner below is told to record
    // it instead of a constant.
    const UINT created = RegisterWindowMessageW(u"TaskbarCreated");
    Owner hidden({created});
    Owner shown({created}, WS_OVERLAPPED | WS_VISIBLE);
    NOTIFYICONDATAW data = Data(hidden.window(), 1, NIF_TIP);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));

    NarrixTest::StopTaskbar();
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
    // Without a task bar an otherwise valid add fails; the same record works again once it is
    // back.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_TRUE(NarrixTest::Settle());
    // Settling first makes sure a late message would be seen: stopping tells the windows nothing.
    EXPECT_TRUE(hidden.Take().empty());

    NarrixTest::StartTaskbar();
    ASSERT_TRUE(NarrixTest::Settle());
    EXPECT_EQ(hidden.Take(), (std::vector<Owner::Received>{{created, 0, 0}}));
    EXPECT_EQ(shown.Take(), (std::vector<Owner::Received>{{created, 0, 0}}));
    // The new task bar does not bring the old icons back, so a program must add its own again when
    // the message arrives, as the next line does.
    EXPECT_TRUE(NarrixTest::NotifyIcons().empty());
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
}

}  // namespace
