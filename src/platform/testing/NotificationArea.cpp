// The test side of the notification area and of shortcut menus: the user at an icon, the task
// bar's restart, and a menu's items chosen or dismissed.
#include <future>

#include "../layer/machinery/Desktop.h"
#include "../layer/shell32/NotifyIcons.h"
#include "../layer/user32/Input.h"
#include "../layer/user32/Menus.h"
#include "Desktop.h"
#include "TestSide.h"

namespace {

using NarrixLayer::Desktop;
using NarrixTest::IconGesture;

// The messages the shell posts for the gesture, as the second parameter of the callback (with
// version 4 the low word; the first parameter then holds the point).
std::vector<UINT> Events(IconGesture gesture, UINT version) {
    // NOTIFYICON_VERSION is 3, so this covers version 4 as well. Icons below it get plain mouse
    // messages, even for the keyboard gestures.
    const bool modern = version >= NOTIFYICON_VERSION;
    switch (gesture) {
        case IconGesture::Hover:
            return {WM_MOUSEMOVE};
        case IconGesture::LeftClick:
            if (modern) return {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT};
            return {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
        case IconGesture::RightClick:
            if (modern) return {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU};
            return {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP};
        case IconGesture::DoubleClick:
            if (modern) {
                // The second press arrives as WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN,
                // and NIN_SELECT follows the first release alone.
                return {WM_MOUSEMOVE, WM_LBUTTONDOWN,   WM_LBUTTONUP,
                        NIN_SELECT,   WM_LBUTTONDBLCLK, WM_LBUTTONUP};
            }
            return {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
        case IconGesture::MenuKey:
            if (modern) return {WM_CONTEXTMENU};
            return {WM_RBUTTONDOWN, WM_RBUTTONUP};
        case IconGesture::SelectKey:
            if (modern) return {NIN_KEYSELECT};
            return {WM_LBUTTONDOWN, WM_LBUTTONUP};
        case IconGesture::BalloonClick:
            if (modern) return {NIN_BALLOONUSERCLICK};
            // Older icons are told nothing about the balloon. UseNotifyIcon still returns true
            // then, as the icon exists.
            return {};
    }
    return {};
}

// Decides whether the gesture moves the cursor onto the icon; keyboard and balloon gestures leave
// it where it was.
bool IsPointer(IconGesture gesture) {
    return gesture != IconGesture::MenuKey && gesture != IconGesture::SelectKey &&
           gesture != IconGesture::BalloonClick;
}

bool IsClick(IconGesture gesture) { return IsPointer(gesture) && gesture != IconGesture::Hover; }

}  // namespace

namespace NarrixTest {

std::vector<NotifyIconRecord> NotifyIcons() {
    NarrixTestSide::InstallHooks();
    std::vector<NotifyIconRecord> records;
    for (const NarrixLayer::NotifyIconState& icon : NarrixLayer::NotifyIconsNow()) {
        records.push_back({icon.window, icon.id, icon.callback, icon.icon, icon.tip, icon.show_tip,
                           icon.version, icon.state});
    }
    return records;
}

std::vector<BalloonRecord> Balloons() {
    std::vector<BalloonRecord> records;
    for (const NarrixLayer::BalloonState& balloon : NarrixLayer::BalloonsShown()) {
        records.push_back({balloon.window, balloon.id, balloon.title, balloon.text, balloon.flags});
    }
    return records;
}

// Finds the icon now but acts later: the work is queued behind earlier input, so true means that
// the gesture was queued, not that its messages have been posted.
bool UseNotifyIcon(HWND window, UINT id, IconGesture gesture) {
    NarrixTestSide::InstallHooks();
    const std::vector<NarrixLayer::NotifyIconState> icons = NarrixLayer::NotifyIconsNow();
    for (std::size_t at = 0; at < icons.size(); ++at) {
        const NarrixLayer::NotifyIconState icon = icons[at];
        if (icon.window != window || icon.id != id) continue;
        // The place depends on the position among all icons, not just those of this window: the
        // third one is at 1240 - 48 = 1192. The cast keeps the arithmetic signed.
        const POINT place{1240 - 24 * static_cast<LONG>(at), 1004};
        // The icon is captured by value because the lambda can run after this function and its
        // list are gone. Its version and callback are therefore those at the time of the call.
        NarrixLayer::QueuePointer([icon, place, gesture](Desktop& desktop) {
            if (IsPointer(gesture)) desktop.cursor = place;
            if (IsClick(gesture)) desktop.foreground = nullptr;  // the task bar is in front
            NarrixLayer::Notify();
            // Looked up when the gesture runs, since the window may have been destroyed while it
            // was queued.
            const NarrixLayer::Window* owner = NarrixLayer::FindWindow(icon.window);
            NarrixLayer::ThreadQueue* queue =
                owner != nullptr ? NarrixLayer::FindQueue(owner->thread) : nullptr;
            // Without a queue or a callback message nothing is posted, but the cursor and
            // foreground changes above remain.
            if (queue == nullptr || icon.callback == 0) return;
            for (UINT event : Events(gesture, icon.version)) {
                MSG message{icon.window, icon.callback, icon.id, event, GetTickCount(), place};
                // Version 4 packs the point into wParam, and the event and icon id into lParam. A
                // right click on the first icon with id 7 ends with wParam 0x03EC04D8 and lParam
                // 0x0007007B. Earlier versions keep the id in wParam and the event in lParam, as
                // set above.
                if (icon.version == NOTIFYICON_VERSION_4) {
                    message.wParam = MAKEWPARAM(place.x, place.y);
                    message.lParam = MAKELPARAM(event, icon.id);
                }
                NarrixLayer::PostLocked(*queue, message);
            }
        });
        return true;
    }
    return false;
}

void StopTaskbar() {
    NarrixTestSide::InstallHooks();
    NarrixLayer::SetTaskbarRunning(false);
}

void StartTaskbar() {
    NarrixTestSide::InstallHooks();
    // The task bar must run before the message goes out, because a program typically answers it by
    // adding its icon again.
    NarrixLayer::SetTaskbarRunning(true);
    // Registering the same name gives the same number throughout the session, so this matches what
    // the programs registered for themselves.
    const UINT created = RegisterWindowMessageW(u"TaskbarCreated");
    EnumWindows(
        [](HWND window, LPARAM message) {
            PostMessageW(window, static_cast<UINT>(message), 0, 0);
            return TRUE;
        },
        created);
}

std::optional<PopupMenuRecord> OpenPopupMenu() {
    NarrixTestSide::InstallHooks();
    NarrixLayer::PopupState popup;
    if (!NarrixLayer::OpenPopup(popup)) return std::nullopt;
    return PopupMenuRecord{popup.menu, popup.owner, popup.at, popup.flags,
                           popup.closes_on_click_elsewhere};
}

std::vector<std::string> PopupMenuItems() {
    std::vector<std::string> items;
    const std::optional<PopupMenuRecord> popup = OpenPopupMenu();
    if (!popup) return items;
    const int count = GetMenuItemCount(popup->menu);
    for (int at = 0; at < count; ++at) {
        const UINT state = GetMenuState(popup->menu, at, MF_BYPOSITION);
        if ((state & MF_SEPARATOR) != 0) {
            items.push_back("-");
            continue;
        }
        // Room for 255 characters and the null; a longer item text is cut there.
        WCHAR text[256] = {};
        GetMenuStringW(popup->menu, at, text, 256, MF_BYPOSITION);
        std::string utf8;
        for (const WCHAR* c = text; *c != 0; ++c) utf8.push_back(static_cast<char>(*c));
        const char* shown = (state & (MF_GRAYED | MF_DISABLED)) != 0 ? "grayed" : "enabled";
        // An enabled item Open with id 101 becomes Open|101|enabled.
        items.push_back(utf8 + "|" + std::to_string(GetMenuItemID(popup->menu, at)) + "|" + shown);
    }
    return items;
}

bool ChoosePopupMenuItem(UINT id) {
    const std::optional<PopupMenuRecord> popup = OpenPopupMenu();
    // Checked against the menu as it is now, while the closing is queued. The lambda carries just
    // the id and acts on the desktop as it finds it then.
    if (!popup || !NarrixLayer::HasEnabledCommand(popup->menu, id)) return false;
    NarrixLayer::QueuePointer(
        [id](Desktop& desktop) { NarrixLayer::ClosePopupLocked(desktop, id); });
    return true;
}

bool ClickOutsidePopupMenu() {
    NarrixTestSide::InstallHooks();
    // A promise can only be moved; holding it by shared pointer keeps the lambda copyable and the
    // promise alive until the queued action has run.
    auto closed = std::make_shared<std::promise<bool>>();
    std::future<bool> result = closed->get_future();
    NarrixLayer::QueuePointer([closed](Desktop& desktop) {
        closed->set_value(NarrixLayer::ClickOutsidePopupLocked(desktop));
    });
    // Blocks until the queued click has been handled, which is how this function can report the
    // outcome where ChoosePopupMenuItem cannot. Input queued earlier is dealt with first.
    return result.get();
}

}  // namespace NarrixTest
