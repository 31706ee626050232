// The notification area: Shell_NotifyIconW over a list of icons, the balloons they showed, and
// whether the task bar runs. One lock guards it; the desktop's lock is never taken under it.
#include <algorithm>
#include <mutex>

#include "../machinery/Hooks.h"
#include "NotifyIcons.h"

namespace {

using namespace NarrixLayer;

// Holds the icons and a running record of balloons in one shared area, which Shell_NotifyIconW
// changes and the NarrixLayer functions copy out or reset. A request is checked first without the
// lock, then matched to an icon by window and id, and Apply copies in the members its flags name.
// When that produced a balloon, the icon is copied and its window is told after the lock is
// released. Each limit here is one unit less than its member's array, leaving room for the
// terminator.
constexpr std::size_t kTipUnits = 127;
constexpr std::size_t kInfoUnits = 255;
constexpr std::size_t kInfoTitleUnits = 63;

struct NotificationArea {
    std::mutex lock;
    bool running = true;
    std::vector<NotifyIconState> icons;
    std::vector<BalloonState> balloons;
};

NotificationArea& TheArea() {
    // Never deleted, so the area stays usable while other static objects are destroyed at exit.
    static auto* area = new NotificationArea;
    return *area;
}

// The text of a fixed-size member, up to its first 0 and at most limit units.
std::u16string Text(const WCHAR* member, std::size_t size, std::size_t limit) {
    // The search stops at size, so a member without a 0 is not read past its end: a full szTip
    // gives 128, which the limit cuts to 127.
    const std::size_t length = std::find(member, member + size, u'\0') - member;
    return std::u16string(member, std::min(length, limit));
}

// Under the area's lock.
NotifyIconState* Find(NotificationArea& area, HWND window, UINT id) {
    // The pointer returned leads into area.icons, so it holds only under the lock and until icons
    // are added or erased.
    for (NotifyIconState& icon : area.icons) {
        if (icon.window == window && icon.id == id) return &icon;
    }
    return nullptr;
}

// The members the flags name; false (nothing changed) for a flag the area does not know.
bool Apply(NotificationArea& area, NotifyIconState& icon, const NOTIFYICONDATAW& data,
           bool& balloon) {
    // Tested before any member is written, which is what leaves the icon unchanged on a refusal.
    if ((data.uFlags & NIF_GUID) != 0) return false;  // icons here are known by window and id
    if ((data.uFlags & NIF_MESSAGE) != 0) icon.callback = data.uCallbackMessage;
    if ((data.uFlags & NIF_ICON) != 0) icon.icon = data.hIcon;
    if ((data.uFlags & NIF_TIP) != 0) icon.tip = Text(data.szTip, 128, kTipUnits);
    // Unlike the other members this one is set on every call, so a NIM_MODIFY without NIF_SHOWTIP
    // turns it off.
    icon.show_tip = (data.uFlags & NIF_SHOWTIP) != 0;
    if ((data.uFlags & NIF_STATE) != 0) {
        const DWORD mask = data.dwStateMask & (NIS_HIDDEN | NIS_SHAREDICON);
        // Only bits in the mask change: with state 1, mask 2 and dwState 2, the result is 3, and
        // NIS_HIDDEN stays set.
        icon.state = (icon.state & ~mask) | (data.dwState & mask);
    }
    balloon = false;
    if ((data.uFlags & NIF_INFO) != 0) {
        std::u16string text = Text(data.szInfo, 256, kInfoUnits);
        // An empty szInfo adds no balloon and leaves the flag false, so no message is posted for
        // it.
        if (!text.empty()) {
            area.balloons.push_back({icon.window, icon.id,
                                     Text(data.szInfoTitle, 64, kInfoTitleUnits), std::move(text),
                                     data.dwInfoFlags});
            balloon = true;
        }
    }
    return true;
}

// Tells a version 3 or 4 icon that its balloon shows, as the shell does.
void TellBalloonShown(const NotifyIconState& icon) {
    if (icon.callback == 0) return;
    // For id 5, version 4 packs both values into the second parameter as 0x00050402, while version
    // 3 sends 5 first and 0x402 second. A version 0 icon is told nothing.
    if (icon.version == NOTIFYICON_VERSION_4) {
        PostMessageW(icon.window, icon.callback, 0, MAKELPARAM(NIN_BALLOONSHOW, icon.id));
    } else if (icon.version == NOTIFYICON_VERSION) {
        PostMessageW(icon.window, icon.callback, icon.id, NIN_BALLOONSHOW);
    }
}

}  // namespace

namespace NarrixLayer {

std::vector<NotifyIconState> NotifyIconsNow() {
    NotificationArea& area = TheArea();
    std::lock_guard<std::mutex> lock(area.lock);
    return area.icons;
}

std::vector<BalloonState> BalloonsShown() {
    NotificationArea& area = TheArea();
    std::lock_guard<std::mutex> lock(area.lock);
    return area.balloons;
}

void SetTaskbarRunning(bool running) {
    NotificationArea& area = TheArea();
    std::lock_guard<std::mutex> lock(area.lock);
    area.running = running;
    // Icons go whether the bar stops or starts, but the record of balloons stays until
    // ResetNotificationArea.
    area.icons.clear();
}

bool ResetNotificationArea() {
    NotificationArea& area = TheArea();
    std::lock_guard<std::mutex> lock(area.lock);
    // Read before the list is cleared, so the result tells whether icons had been left behind.
    const bool empty = area.icons.empty();
    area.running = true;
    area.icons.clear();
    area.balloons.clear();
    return empty;
}

}  // namespace NarrixLayer

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
    if (Refused("Shell_NotifyIconW")) return FALSE;
    if (data == nullptr || data->cbSize != sizeof(NOTIFYICONDATAW) || message > NIM_SETVERSION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only NIM_ADD needs an existing window. An icon can outlive its window, and the other
    // messages must still reach it, NIM_DELETE above all.
    if (message == NIM_ADD && !IsWindow(data->hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    NotificationArea& area = TheArea();
    NotifyIconState shown;
    bool balloon = false;
    {
        std::lock_guard<std::mutex> lock(area.lock);
        if (!area.running) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        NotifyIconState* icon = Find(area, data->hWnd, data->uID);
        // True in both wrong cases: adding an icon that exists, and any other message for one that
        // does not. Past this point icon is null only for NIM_ADD.
        if ((message == NIM_ADD) == (icon != nullptr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        switch (message) {
            case NIM_ADD: {
                // Built apart and added only once Apply accepts it, so a refused NIM_ADD leaves no
                // icon. Window and id are set first because Apply copies them into the balloon.
                NotifyIconState added;
                added.window = data->hWnd;
                added.id = data->uID;
                if (!Apply(area, added, *data, balloon)) return FALSE;
                area.icons.push_back(added);
                icon = &area.icons.back();
                break;
            }
            case NIM_MODIFY:
                if (!Apply(area, *icon, *data, balloon)) return FALSE;
                break;
            case NIM_DELETE:
                std::erase_if(area.icons, [&](const NotifyIconState& each) {
                    return each.window == data->hWnd && each.id == data->uID;
                });
                // Returns at once, as the erase has left icon pointing at another entry or past
                // the end.
                return TRUE;
            case NIM_SETFOCUS:
                // Setting every entry keeps the focus on one icon at most.
                for (NotifyIconState& each : area.icons) each.focused = &each == icon;
                return TRUE;
            case NIM_SETVERSION:
                if (data->uVersion != 0 && data->uVersion != NOTIFYICON_VERSION &&
                    data->uVersion != NOTIFYICON_VERSION_4) {
                    return FALSE;
                }
                icon->version = data->uVersion;
                return TRUE;
        }
        // Copied under the lock, because the pointer may not be used once another thread can
        // change the list.
        shown = *icon;
    }
    if (balloon) TellBalloonShown(shown);
    return TRUE;
}
