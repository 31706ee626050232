// Menus: menu bars and popup menus with their items, owned by the process. One lock guards them;
// when the desktop's lock is needed too, it is taken first.
#include "Menus.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../machinery/Desktop.h"
#include "../machinery/Hooks.h"

namespace {

using namespace NarrixLayer;

// The flags decide which fields count: a command carries id and text, a popup item carries popup
// and text and leaves id at 0, and a plain separator keeps id 0 and an empty text.
struct Item {
    UINT flags = 0;  // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
    UINT id = 0;
    HMENU popup = nullptr;
    std::u16string text;
};

// AppendMenuW refuses a submenu that already has a container or a window, so a popup hangs under
// one parent at most.
struct Menu {
    std::vector<Item> items;
    HMENU container = nullptr;  // the menu this popup was appended to
    HWND window = nullptr;      // the window whose menu bar it is
};

struct Menus {
    std::mutex lock;
    std::map<uintptr_t, Menu> menus;
    // Handles go up by 2 from here (0x30001, 0x30003) and are not handed out again, so the handle
    // of a destroyed menu finds nothing rather than a newer menu.
    uintptr_t next = 0x30001;
};

// Made on first use, so static initializers can reach it, and never deleted, so it still works
// while the process exits.
Menus& TheMenus() {
    static auto* menus = new Menus;
    return *menus;
}

// Under the menus' lock.
Menu* Find(HMENU handle) {
    auto& menus = TheMenus().menus;
    // The map keeps its nodes in place: the pointer outlives changes to other menus and dangles
    // once this menu is erased.
    const auto found = menus.find(reinterpret_cast<uintptr_t>(handle));
    return found == menus.end() ? nullptr : &found->second;
}

Item* ByPosition(Menu& menu, UINT position) {
    return position < menu.items.size() ? &menu.items[position] : nullptr;
}

// The first command item of the id, in the menu or any of its popups.
Item* ByCommand(Menu& menu, UINT id) {
    for (Item& item : menu.items) {
        if ((item.flags & MF_POPUP) == 0 && (item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            return &item;
        }
        // A popup is searched at its place among the items, so a command 7 inside the first item's
        // popup wins over a command 7 that is the second item.
        if ((item.flags & MF_POPUP) != 0) {
            if (Menu* popup = Find(item.popup)) {
                if (Item* found = ByCommand(*popup, id)) return found;
            }
        }
    }
    return nullptr;
}

// MF_BYPOSITION picks by index in this menu alone; without it the item is a command id, looked for
// in the popups too.
Item* Locate(HMENU handle, UINT item, UINT flags) {
    Menu* menu = Find(handle);
    if (menu == nullptr) return nullptr;
    return (flags & MF_BYPOSITION) != 0 ? ByPosition(*menu, item) : ByCommand(*menu, item);
}

void DestroyLocked(HMENU handle) {
    Menu* menu = Find(handle);
    if (menu == nullptr) return;
    // The popup handles are copied out first, because the erase below frees the items that hold
    // them.
    std::vector<HMENU> popups;
    for (const Item& item : menu->items) {
        if ((item.flags & MF_POPUP) != 0) popups.push_back(item.popup);
    }
    TheMenus().menus.erase(reinterpret_cast<uintptr_t>(handle));
    // The recursion ends because AppendMenuW lets no menu become a popup below itself.
    for (HMENU popup : popups) DestroyLocked(popup);
}

HMENU Create(const char* call) {
    if (Refused(call)) return nullptr;
    Menus& menus = TheMenus();
    std::lock_guard<std::mutex> lock(menus.lock);
    const uintptr_t value = menus.next;
    menus.next += 2;
    menus.menus.emplace(value, Menu{});
    return reinterpret_cast<HMENU>(value);
}

// Initializing this constant registers the handler; the value itself carries nothing. A menu bar
// thus goes with its window, along with the popups below it.
const bool kForgetsWindows = [] {
    OnWindowGone([](HWND window) {
        Menus& menus = TheMenus();
        std::lock_guard<std::mutex> lock(menus.lock);
        // The bars are gathered before any is destroyed, since erasing from the map inside the
        // loop would invalidate its iterator.
        std::vector<HMENU> bars;
        for (const auto& [value, menu] : menus.menus) {
            if (menu.window == window) bars.push_back(reinterpret_cast<HMENU>(value));
        }
        for (HMENU bar : bars) DestroyLocked(bar);
    });
    return true;
}();

}  // namespace

namespace NarrixLayer {

void AttachMenu(HMENU handle, HWND window) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    if (Menu* menu = Find(handle)) menu->window = window;
}

bool HasEnabledCommand(HMENU handle, UINT id) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    Menu* menu = Find(handle);
    // Only the first command of the id is judged: if that one is grayed, the answer is false even
    // when a later item of the same id is enabled.
    const Item* item = menu != nullptr ? ByCommand(*menu, id) : nullptr;
    return item != nullptr && (item->flags & (MF_GRAYED | MF_DISABLED)) == 0;
}

// Popups count as menus of their own, so a bar with two popups adds 3.
std::size_t LiveMenus() {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    return TheMenus().menus.size();
}

}  // namespace NarrixLayer

HMENU CreateMenu() { return Create("CreateMenu"); }
HMENU CreatePopupMenu() { return Create("CreatePopupMenu"); }

BOOL AppendMenuW(HMENU handle, UINT flags, UINT_PTR item, LPCWSTR text) {
    if (Refused("AppendMenuW")) return FALSE;
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    Menu* menu = Find(handle);
    if (menu == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    Item added;
    // Only the flags that describe an item are kept; the rest, such as MF_BYPOSITION, are dropped.
    added.flags = flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP);
    if ((flags & MF_SEPARATOR) == 0 && text == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((flags & MF_POPUP) != 0) {
        const HMENU popup = reinterpret_cast<HMENU>(item);
        Menu* submenu = Find(popup);
        if (submenu == nullptr) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        // A menu that holds this one, directly or further up, cannot become its popup.
        for (HMENU up = handle; up != nullptr;
             up = Find(up) != nullptr ? Find(up)->container : nullptr) {
            if (up == popup) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        }
        if (submenu->container != nullptr || submenu->window != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Both menus are changed only after every check has passed, so a refused call leaves them
        // as they were.
        submenu->container = handle;
        added.popup = popup;
    } else if ((flags & MF_SEPARATOR) == 0) {
        added.id = static_cast<UINT>(item);
    }
    if ((flags & MF_SEPARATOR) == 0) added.text = text;
    menu->items.push_back(std::move(added));
    return TRUE;
}

DWORD CheckMenuItem(HMENU handle, UINT item, UINT check) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    // The check argument does double duty: its MF_BYPOSITION bit tells how to find the item and
    // its MF_CHECKED bit is the new state.
    Item* found = Locate(handle, item, check);
    if (found == nullptr) return static_cast<DWORD>(-1);
    const DWORD previous = found->flags & MF_CHECKED;
    found->flags = (found->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

BOOL DestroyMenu(HMENU handle) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    Menu* menu = Find(handle);
    if (menu == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // A popup destroyed on its own leaves its menu.
    if (Menu* container = Find(menu->container)) {
        std::erase_if(container->items, [&](const Item& item) { return item.popup == handle; });
    }
    DestroyLocked(handle);
    return TRUE;
}

BOOL IsMenu(HMENU handle) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    return Find(handle) != nullptr ? TRUE : FALSE;
}

// The handle is read from the window, so this takes the desktop's lock and not the menus' lock.
HMENU GetMenu(HWND window) {
    Desktop& desktop = TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    const Window* found = FindWindow(window);
    return found != nullptr && (found->style & WS_CHILD) == 0 ? found->menu : nullptr;
}

int GetMenuItemCount(HMENU handle) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    const Menu* menu = Find(handle);
    if (menu == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(menu->items.size());
}

UINT GetMenuItemID(HMENU handle, int position) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    Menu* menu = Find(handle);
    // The sign is tested before the position turns into the unsigned index that ByPosition takes.
    const Item* item = menu != nullptr && position >= 0 ? ByPosition(*menu, position) : nullptr;
    if (item == nullptr || (item->flags & MF_POPUP) != 0) return static_cast<UINT>(-1);
    return item->id;
}

HMENU GetSubMenu(HMENU handle, int position) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    Menu* menu = Find(handle);
    const Item* item = menu != nullptr && position >= 0 ? ByPosition(*menu, position) : nullptr;
    return item != nullptr && (item->flags & MF_POPUP) != 0 ? item->popup : nullptr;
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    const Item* found = Locate(handle, item, flags);
    return found != nullptr ? found->flags : static_cast<UINT>(-1);
}

int GetMenuStringW(HMENU handle, UINT item, LPWSTR text, int size, UINT flags) {
    std::lock_guard<std::mutex> lock(TheMenus().lock);
    const Item* found = Locate(handle, item, flags);
    if (found == nullptr) return 0;
    // Without a buffer the answer is the full length, not counting the terminator.
    if (text == nullptr || size <= 0) return static_cast<int>(found->text.size());
    // One place is kept for the terminator: with size 5 and a text of 8 characters, 4 are copied,
    // text[4] becomes 0 and the result is 4.
    const std::size_t count = std::min<std::size_t>(found->text.size(), size - 1);
    std::copy_n(found->text.data(), count, text);
    text[count] = 0;
    return static_cast<int>(count);
}
