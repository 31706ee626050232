// The simulated desktop's clock, keyboard, failures and records.
#include "Desktop.h"

#include <cstring>
#include <map>
#include <mutex>

#include "../layer/gdi32/GdiObjects.h"
#include "../layer/machinery/Clock.h"
#include "../layer/machinery/Desktop.h"
#include "../layer/shell32/NotifyIcons.h"
#include "../layer/user32/ClipboardSystem.h"
#include "../layer/user32/Input.h"
#include "TestSide.h"

namespace {

// Guards the four variables below. The hook functions DrivenClockNow, RefusalOf and RecordBeep
// take it too, so it must not be held while calling into the layer, which may call them back on
// the same thread.
std::mutex StateLock;
bool ClockDriven = false;
uint64_t DrivenClock = 0;
std::map<std::string, DWORD> Failures;
std::vector<UINT> BeepRecord;

constexpr uint64_t kFirstRepeat = 500;
constexpr uint64_t kRepeatPeriod = 33;

void SetClock(uint64_t value) {
    {
        std::lock_guard<std::mutex> lock(StateLock);
        DrivenClock = value;
    }
    // Called after the lock is released: DrivenClockNow locks the same non-recursive mutex, so a
    // clock read from in here would otherwise deadlock.
    NarrixLayer::ClockMoved();
}

// The scan code of a key on a US keyboard (set 1), 0 where it does not matter.
WORD ScanCode(WORD key) {
    static constexpr char kLetters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    // Runs parallel to kLetters, so the two must keep the same order: A is the letter at index 10
    // and gets 0x1E.
    static constexpr WORD kLetterScans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                            0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                            0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (int i = 0; i < 26; ++i) {
        if (kLetters[i] == key) return kLetterScans[i];
    }
    // The digit row runs from 1 to 0, not from 0 to 9: 1 is 0x02 and 9 is 0x0A, so 0 follows with
    // 0x0B as a case of its own.
    if (key >= '1' && key <= '9') return static_cast<WORD>(0x02 + key - '1');
    if (key == '0') return 0x0B;
    if (key >= VK_F1 && key <= VK_F10) return static_cast<WORD>(0x3B + key - VK_F1);
    switch (key) {
        case VK_ESCAPE:
            return 0x01;
        case VK_BACK:
            return 0x0E;
        case VK_TAB:
            return 0x0F;
        case VK_RETURN:
            return 0x1C;
        // Left and right Control share a scan code, as do the two Alt keys; the extended flag set
        // in Event tells them apart. The Shift keys have codes of their own and need no flag.
        case VK_LCONTROL:
        case VK_RCONTROL:
            return 0x1D;
        case VK_LSHIFT:
            return 0x2A;
        case VK_RSHIFT:
            return 0x36;
        case VK_LMENU:
        case VK_RMENU:
            return 0x38;
        case VK_SPACE:
            return 0x39;
        case VK_CAPITAL:
            return 0x3A;
        default:
            return 0;
    }
}

// Turns the side-neutral modifier codes into the left key. Event does this before looking up the
// scan code, because ScanCode has no case for VK_CONTROL, VK_SHIFT or VK_MENU and would give 0.
WORD Physical(WORD key) {
    switch (key) {
        case VK_CONTROL:
            return VK_LCONTROL;
        case VK_SHIFT:
            return VK_LSHIFT;
        case VK_MENU:
            return VK_LMENU;
        default:
            return key;
    }
}

NarrixLayer::KeyEvent Event(WORD key, bool up) {
    const WORD physical = Physical(key);
    const bool extended = physical == VK_RCONTROL || physical == VK_RMENU;
    return {physical, ScanCode(physical), up, extended, false, 0};
}

void Key(WORD key, bool up) {
    NarrixTestSide::InstallHooks();
    NarrixLayer::QueueInput({Event(key, up)});
}

// The key and whether Shift is needed for a character on a US keyboard.
bool KeyFor(char16_t c, WORD& key, bool& shift) {
    shift = false;
    // Virtual-key codes of letters are the capital's character code, so a (97) less 32 gives A
    // (65). The comma expression sets the outputs first and then returns true.
    if (c >= u'a' && c <= u'z') return key = static_cast<WORD>(c - 32), true;
    if (c >= u'A' && c <= u'Z') return key = c, shift = true, true;
    if (c >= u'0' && c <= u'9') return key = c, true;
    static constexpr std::u16string_view kShiftedDigits = u")!@#$%^&*(";
    // The position in the string is the digit that carries the sign: @ is at index 2, so it is
    // typed as Shift and 2.
    if (const auto at = kShiftedDigits.find(c); at != std::u16string_view::npos) {
        return key = static_cast<WORD>(u'0' + at), shift = true, true;
    }
    struct Mapping {
        char16_t plain, shifted;
        WORD key;
    };
    static constexpr Mapping kMappings[] = {
        {u' ', 0, VK_SPACE},        {u'\r', 0, VK_RETURN},      {u'\n', 0, VK_RETURN},
        {u'\t', 0, VK_TAB},         {u';', u':', VK_OEM_1},     {u'=', u'+', VK_OEM_PLUS},
        {u',', u'<', VK_OEM_COMMA}, {u'-', u'_', VK_OEM_MINUS}, {u'.', u'>', VK_OEM_PERIOD},
        {u'/', u'?', VK_OEM_2},     {u'`', u'~', VK_OEM_3},     {u'[', u'{', VK_OEM_4},
        {u'\\', u'|', VK_OEM_5},    {u']', u'}', VK_OEM_6},     {u'\'', u'"', VK_OEM_7},
    };
    for (const Mapping& m : kMappings) {
        if (m.plain == c) return key = m.key, true;
        // A shifted value of 0 means the key has no second character here. Without the test for
        // it, a null character would match the first row and be typed as Shift and Space.
        if (m.shifted != 0 && m.shifted == c) return key = m.key, shift = true, true;
    }
    return false;
}

}  // namespace

namespace NarrixTestSide {

bool DrivenClockNow(uint64_t& milliseconds) {
    std::lock_guard<std::mutex> lock(StateLock);
    // False tells the layer that no driven time is in force, and milliseconds is left untouched.
    if (!ClockDriven) return false;
    milliseconds = DrivenClock;
    return true;
}

DWORD RefusalOf(const char* call) {
    std::lock_guard<std::mutex> lock(StateLock);
    // Answers the usual case without building a std::string for the map lookup. The result 0 means
    // no refusal, so a failure armed with error 0 acts like none.
    if (Failures.empty()) return 0;
    const auto found = Failures.find(call);
    return found == Failures.end() ? 0 : found->second;
}

void RecordBeep(UINT type) {
    std::lock_guard<std::mutex> lock(StateLock);
    BeepRecord.push_back(type);
}

}  // namespace NarrixTestSide

namespace NarrixTest {

bool ResetDesktop(uint64_t start) {
    NarrixTestSide::InstallHooks();
    {
        std::lock_guard<std::mutex> lock(StateLock);
        ClockDriven = true;
        DrivenClock = start;
        Failures.clear();
        BeepRecord.clear();
    }
    NarrixLayer::ClockMoved();
    ForgetWindowClasses(GetModuleHandleW(nullptr));
    // Kept in a variable so that both resets run: joined directly by &&, a false result from the
    // first would skip the second, and state would leak into the next test.
    const bool no_icons = NarrixLayer::ResetNotificationArea();
    return NarrixLayer::ResetKeyboard() && no_icons;
}

uint64_t Now() { return NarrixLayer::ClockNow(); }

void UseRealClock() {
    {
        std::lock_guard<std::mutex> lock(StateLock);
        ClockDriven = false;
    }
    NarrixLayer::ClockMoved();
}

void ForgetWindowClasses(HINSTANCE instance) {
    NarrixLayer::Desktop& desktop = NarrixLayer::TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    // The first half of a class's key is the instance it was registered for, so classes of other
    // instances stay.
    std::erase_if(desktop.classes,
                  [&](const auto& entry) { return entry.first.first == instance; });
}

bool Settle(milliseconds limit) { return NarrixLayer::WaitUntilSettled(limit, nullptr); }

bool WaitFor(const std::function<bool()>& condition, milliseconds limit) {
    // The limit is measured in real time. The driven clock would not do, since it stands still
    // until a test moves it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Read before the condition is tested, so that a change made during the test still differs
        // from the count seen. Read afterwards, that change would count as known and the wait
        // could sleep through it.
        const uint64_t seen = NarrixLayer::Changes();
        if (condition()) return true;
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        // The condition gets one last look when time runs out, so a change that came just at the
        // limit still counts.
        if (left.count() <= 0 || !NarrixLayer::WaitForChange(seen, left)) return condition();
    }
}

void Wake() { NarrixLayer::NotifyDesktop(); }

// Walks from deadline to deadline instead of jumping. From 1000000, Advance(100) with a timer due
// at 1000040 sets the clock to 1000040, settles, and then asks for the next deadline, so a timer
// set again for 40 ms is met at 1000080 before the clock reaches 1000100.
bool Advance(uint64_t milliseconds_on_clock) {
    const uint64_t target = Now() + milliseconds_on_clock;
    for (;;) {
        uint64_t next = NarrixLayer::kNoDeadline;
        if (!NarrixLayer::WaitUntilSettled(kSettleLimit, &next)) return false;
        // A deadline exactly at the target is still handled inside the loop.
        if (next > target) break;
        // A deadline already past must not turn the clock back, hence the larger of the two.
        SetClock(std::max(next, Now()));
    }
    SetClock(target);
    return Settle();
}

void KeyDown(WORD key) { Key(key, false); }
void KeyUp(WORD key) { Key(key, true); }

void Press(WORD key) { Chord({key}); }

void Chord(std::initializer_list<WORD> keys) {
    NarrixTestSide::InstallHooks();
    // The events are collected and queued in a single call, which keeps them one run. Separate Key
    // calls would let other input in between.
    std::vector<NarrixLayer::KeyEvent> events;
    for (WORD key : keys) events.push_back(Event(key, false));
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        events.push_back(Event(*key, true));
    }
    NarrixLayer::QueueInput(std::move(events));
}

bool Hold(WORD key, uint64_t milliseconds_on_clock) {
    const uint64_t start = Now();
    KeyDown(key);
    // Hold(key, 600) repeats the key at 500, 533, 566 and 599 and releases it at 600. The
    // comparison is strict, so holding for exactly 500 ms gives no repeat.
    for (uint64_t at = kFirstRepeat; at < milliseconds_on_clock; at += kRepeatPeriod) {
        // Steps are measured from start, not from the previous repeat, so the schedule does not
        // drift. When the desktop does not settle, the function returns before the key-up is
        // queued.
        if (!Advance(start + at - Now())) return false;
        KeyDown(key);
    }
    if (!Advance(start + milliseconds_on_clock - Now())) return false;
    KeyUp(key);
    return Settle();
}

void Type(std::u16string_view text) {
    for (char16_t c : text) {
        WORD key = 0;
        bool shift = false;
        // A character with no key in KeyFor is skipped, and the rest of the text is still typed.
        if (!KeyFor(c, key, shift)) continue;
        if (shift) KeyDown(VK_LSHIFT);
        Press(key);
        if (shift) KeyUp(VK_LSHIFT);
    }
}

void FailCall(const std::string& call, DWORD error) {
    // The layer asks RefusalOf only through the installed hooks, so they must be in place before a
    // failure can take effect. Arming the same call again replaces its error.
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(StateLock);
    Failures[call] = error;
}

void ClearFailures() {
    std::lock_guard<std::mutex> lock(StateLock);
    Failures.clear();
}

std::vector<HotKeyRecord> HotKeys() {
    NarrixLayer::Desktop& desktop = NarrixLayer::TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    std::vector<HotKeyRecord> keys;
    for (const NarrixLayer::HotKey& key : desktop.hot_keys) {
        keys.push_back(
            {key.window, key.id, key.modifiers | (key.no_repeat ? MOD_NOREPEAT : 0u), key.key});
    }
    return keys;
}

std::size_t KeyboardHooks() {
    NarrixLayer::Desktop& desktop = NarrixLayer::TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    return desktop.hooks.size();
}

void MoveMouse(int x, int y) { SetCursorPos(x, y); }

void SetWorkArea(RECT area) {
    NarrixLayer::Desktop& desktop = NarrixLayer::TheDesktop();
    std::lock_guard<std::mutex> lock(desktop.lock);
    desktop.work_area = area;
}

Pixels ScreenPixels(const RECT& area) {
    // The right and bottom edges lie outside the rectangle, so {100, 100, 500, 400} is 400 by 300
    // pixels.
    return {area.right - area.left, area.bottom - area.top, NarrixLayer::ScreenPixels(area)};
}

std::optional<Pixels> ClipboardBitmap() {
    const HANDLE bitmap = NarrixLayer::ClipboardBitmapHandle();
    if (bitmap == nullptr) return std::nullopt;
    const std::optional<NarrixLayer::Bitmap> contents =
        NarrixLayer::BitmapContents(static_cast<HGDIOBJ>(bitmap));
    if (!contents) return std::nullopt;
    return Pixels{contents->width, contents->height, contents->pixels};
}

std::vector<uint8_t> FileDrop(const std::vector<std::u16string>& paths) {
    DROPFILES header{};
    // pFiles is the offset of the path list from the start of the block, and the list follows the
    // header directly. fWide marks it as UTF-16.
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    const auto add = [&](char16_t unit) {
        // Low byte first, as Windows stores UTF-16: A becomes 41 00.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    };
    for (const std::u16string& path : paths) {
        for (char16_t unit : path) add(unit);
        add(0);
    }
    // A second null ends the list. The paths a and b become a, 0, b, 0, 0, which is ten bytes
    // after the header.
    add(0);
    return bytes;
}

std::vector<UINT> Beeps() {
    std::lock_guard<std::mutex> lock(StateLock);
    return BeepRecord;
}

}  // namespace NarrixTest
