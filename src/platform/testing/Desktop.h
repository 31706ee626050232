// The simulated desktop: a test plays the user and the other programs and reads back what
// happened. The clock is the test's: nothing timed happens until the test moves it, so a wait of
// 180 ms or 2 s is tested without waiting for it. Tests wait for the desktop to settle, never
// with bare sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32.h"

namespace NarrixTest {

using std::chrono::milliseconds;
constexpr milliseconds kSettleLimit{10000};  // real time a test waits for the desktop at most

// ---------------------------------------------------------------------------------------------
// The desktop and its clock

// Starts a test on a fresh desktop: the keyboard released, the clock driven by the test and set
// to start (milliseconds; GetTickCount gives its low 32 bits), no failures armed, no beeps.
// False when windows, hooks or hotkeys of an earlier test are still there.
bool ResetDesktop(uint64_t start = 1000000);
uint64_t Now();  // the layer's clock
// Gives the layer back its real clock (until the next ResetDesktop).
void UseRealClock();
// Forgets the window classes of the instance, as the end of its process does; a program run
// again in the same test then registers them anew.
void ForgetWindowClasses(HINSTANCE instance);

// Waits until every thread that fetches messages waits with nothing to do and all input has
// been handled; false when that did not happen within the limit.
bool Settle(milliseconds limit = kSettleLimit);
// Waits until the condition holds, checking it again at every change of the desktop (and after
// Wake); false when it did not hold within the limit. The condition may call the layer.
bool WaitFor(const std::function<bool()>& condition, milliseconds limit = kSettleLimit);
// Lets WaitFor look again after a change the desktop does not see (a thread of the test ended).
void Wake();
// Moves the clock forward by the time given, stopping at every timer and time-out on the way
// and settling there, as if the time had passed; false when the desktop did not settle.
bool Advance(uint64_t milliseconds_on_clock);

// ---------------------------------------------------------------------------------------------
// The keyboard: physical keys, as the user presses them (never marked injected). Left and right
// modifier keys are told apart (VK_LCONTROL, VK_RCONTROL); VK_CONTROL means the left one.

void KeyDown(WORD key);
void KeyUp(WORD key);
void Press(WORD key);  // down, then up
// The keys down in order, then up in the reverse order: Chord({VK_LCONTROL, 'C'}), as one run of
// input that nothing else interrupts.
void Chord(std::initializer_list<WORD> keys);
// Holds the key for the time given on the clock, with the keyboard's auto-repeat (the first
// repeated down after 500 ms, then one every 33 ms), then releases it. Settles on the way.
bool Hold(WORD key, uint64_t milliseconds_on_clock);
// Types the text on a US keyboard, with Shift where a character needs it.
void Type(std::u16string_view text);

// ---------------------------------------------------------------------------------------------
// Failures on demand: the named call (as the layer names it, e.g. "SetWindowsHookExW") fails
// with the error until cleared. "CreateWindowExW:CLASS" fails the windows of one class, named as
// the caller names it.

void FailCall(const std::string& call, DWORD error);
void ClearFailures();

// ---------------------------------------------------------------------------------------------
// What happened

std::vector<UINT> Beeps();  // the MessageBeep types, in order

struct HotKeyRecord {
    HWND window;
    int id;
    UINT modifiers;  // MOD_NOREPEAT included when it was asked for
    UINT key;
    bool operator==(const HotKeyRecord&) const = default;
};
std::vector<HotKeyRecord> HotKeys();  // registered now, in registration order
std::size_t KeyboardHooks();          // low-level keyboard hooks installed now

// The mouse pointer, moved as the user moves it.
void MoveMouse(int x, int y);
// The work area of the screen (the screen is 1280 x 1024; the task bar takes 40 pixels at the
// bottom until this is called).
void SetWorkArea(RECT area);

// ---------------------------------------------------------------------------------------------
// The notification area of the task bar and shortcut menus. ResetDesktop starts the task bar
// with no icons and forgets the balloons shown.

struct NotifyIconRecord {
    HWND window;
    UINT id;
    UINT callback;  // 0: none
    HICON icon;
    std::u16string tip;
    bool show_tip;  // NIF_SHOWTIP
    UINT version;
    DWORD state;  // NIS_HIDDEN, NIS_SHAREDICON
};
std::vector<NotifyIconRecord> NotifyIcons();  // in the order they were added

struct BalloonRecord {
    HWND window;
    UINT id;
    std::u16string title;
    std::u16string text;
    DWORD flags;  // NIIF_INFO, ...
};
std::vector<BalloonRecord> Balloons();  // every balloon shown, in order

// The user at the icon, as the shell reports it on the icon's callback message: pointer moves
// and clicks (a click in the task bar takes the foreground away from every program), and, while
// the icon has the notification area's keyboard focus, the menu key or Enter. The pointer is
// moved onto the icon (the first at 1240,1004, each later one 24 pixels to its left). False when
// there is no such icon. Posted behind the input before it.
enum class IconGesture {
    Hover,
    LeftClick,
    RightClick,
    DoubleClick,
    MenuKey,
    SelectKey,
    BalloonClick
};
bool UseNotifyIcon(HWND window, UINT id, IconGesture gesture);

// The task bar ends (its icons go, Shell_NotifyIconW fails) and starts again: an empty
// notification area, and the "TaskbarCreated" message posted to every top-level window.
void StopTaskbar();
void StartTaskbar();

// The shortcut menu that a program shows (TrackPopupMenu), while it is open.
struct PopupMenuRecord {
    HMENU menu;
    HWND owner;
    POINT at;
    UINT flags;
    bool closes_on_click_elsewhere;  // the owner was the foreground window when it opened
};
std::optional<PopupMenuRecord> OpenPopupMenu();
// The texts and ids of the open menu's items, as "text|id|state" lines ("-" for a separator).
std::vector<std::string> PopupMenuItems();
// The user chooses the enabled item of the id; false when no menu is open or it has no such
// item. Queued behind the input before it.
bool ChoosePopupMenuItem(UINT id);
// A click elsewhere on the screen while a menu is open; true when it closed the menu.
bool ClickOutsidePopupMenu();

// ---------------------------------------------------------------------------------------------
// The program under test: its wWinMain on a thread of its own, as the system starts it.

class ProgramRun {
public:
    ~ProgramRun();  // closes a program still running
    // Starts wWinMain and returns at once.
    void Launch();
    // Starts it and waits until it has a top-level window of the class and the desktop has
    // settled, or until it has ended; false when neither happened in time.
    bool Start(const std::u16string& main_window_class);
    // Waits for the program to end by itself; its exit code (-1 when it did not end in time).
    int Wait();
    // Posts WM_CLOSE to its window of the class, as another program asks it to close, and waits.
    int Close(const std::u16string& main_window_class);
    bool Running() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The top-level window of the class (as GetClassNameW gives it), or null.
HWND FindTopLevelWindow(const std::u16string& class_name);

// ---------------------------------------------------------------------------------------------
// The screen and bitmaps: pixels as COLORREF values, row by row from the top.

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> colours;
    COLORREF At(int x, int y) const { return colours[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Pixels&) const = default;
};
Pixels ScreenPixels(const RECT& area);  // what the screen shows there
// The bitmap on the clipboard (CF_BITMAP); nothing when there is none.
std::optional<Pixels> ClipboardBitmap();

// A file-drop entry (CF_HDROP) of the paths, as a file manager puts it on the clipboard.
std::vector<uint8_t> FileDrop(const std::vector<std::u16string>& paths);

// ---------------------------------------------------------------------------------------------
// Another program: a thread of its own in a process of its own, running a message loop. Its
// windows record every key message they receive; a behaviour decides what else they do.

struct KeyMessage {
    HWND window;
    UINT message;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR or WM_SYSCHAR
    WPARAM key;    // the virtual-key code, or the character
    bool operator==(const KeyMessage&) const = default;
};

// What a window of the program does with a message: true when it handled it (with the result),
// false for the default handling.
using Behaviour =
    std::function<bool(HWND window, UINT message, WPARAM first, LPARAM second, LRESULT& result)>;

class Program {
public:
    // image is the program file's full path, as QueryFullProcessImageNameW gives it; a program
    // that refuses queries cannot be opened by OpenProcess, as an elevated one.
    explicit Program(std::u16string image, bool refuses_queries = false);
    ~Program();  // ends the thread; its windows go with it
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD process() const;
    DWORD thread() const;
    const std::u16string& image() const;

    // Runs the function on the program's thread and waits for it.
    void Run(const std::function<void()>& function);
    // Queues the function for the program's thread and returns at once; the desktop is not
    // settled before the program has run it (or waits inside it for another program).
    std::future<void> Start(std::function<void()> function);
    // A window of the program (made on its thread). Top-level windows are shown and brought to
    // the foreground unless the style lacks WS_VISIBLE; children need a parent.
    HWND Create(const std::u16string& class_name, const std::u16string& title, DWORD style,
                HWND parent = nullptr, int id = 0, Behaviour behaviour = nullptr,
                RECT rect = {100, 100, 500, 400}, DWORD ex_style = 0);
    // Gives the child (or window) the keyboard focus and its top-level window the foreground.
    void Focus(HWND window);
    // Fills the rectangle of the window's client area with the colour, as the program draws.
    void Paint(HWND window, RECT rect, COLORREF colour);
    // The program stops answering: its thread is busy and fetches no message until Thaw. After
    // five seconds on the clock the system considers it hung.
    void Freeze();
    void Thaw();

    std::vector<KeyMessage> Received() const;
    std::u16string Typed() const;  // the WM_CHAR characters received, in order

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace NarrixTest
