// The program under test started as the system starts it: wWinMain with the program's instance.
#include <atomic>
#include <thread>

#include "Desktop.h"
#include "TestSide.h"

namespace NarrixTest {

// The thread's lambda shares this state, so a thread the destructor detaches still has its command
// line and somewhere to put its exit code.
struct ProgramRun::State {
    std::thread thread;
    std::atomic<bool> ended{true};
    int exit_code = -1;
    std::u16string main_window_class;  // as Start was told
    WCHAR command_line[1] = {0};
};

ProgramRun::~ProgramRun() {
    if (state_ == nullptr || !state_->thread.joinable()) return;
    // Only a run begun with Start knows a class to close; after a bare Launch, the destructor can
    // just wait for the program to end by itself.
    if (Running() && !state_->main_window_class.empty()) {
        Close(state_->main_window_class);
    } else {
        Wait();
    }
    if (state_->thread.joinable()) state_->thread.detach();  // did not end: leave it be
}

void ProgramRun::Launch() {
    NarrixTestSide::InstallHooks();
    state_ = std::make_shared<State>();
    state_->ended = false;
    state_->thread = std::thread([state = state_] {
        state->exit_code =
            wWinMain(GetModuleHandleW(nullptr), nullptr, state->command_line, SW_SHOWDEFAULT);
        // Set after exit_code, so a reader that sees ended as true also sees the final code.
        state->ended = true;
        Wake();
    });
}

bool ProgramRun::Start(const std::u16string& main_window_class) {
    Launch();
    state_->main_window_class = main_window_class;
    // An early end also stops the wait, so a true result does not prove that the window exists.
    const bool started = WaitFor(
        [&] { return state_->ended.load() || FindTopLevelWindow(main_window_class) != nullptr; });
    return started && Settle();
}

// Gives -1 when nothing was launched or the wait timed out; the thread then stays joinable and a
// later call can try again. Once joined, further calls return the same exit code.
int ProgramRun::Wait() {
    if (state_ == nullptr) return -1;
    if (!WaitFor([&] { return state_->ended.load(); })) return -1;
    if (state_->thread.joinable()) state_->thread.join();
    // The program's process ends: its window classes go with it.
    ForgetWindowClasses(GetModuleHandleW(nullptr));
    return state_->exit_code;
}

int ProgramRun::Close(const std::u16string& main_window_class) {
    if (const HWND window = FindTopLevelWindow(main_window_class)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return Wait();
}

bool ProgramRun::Running() const { return state_ != nullptr && !state_->ended; }

HWND FindTopLevelWindow(const std::u16string& class_name) {
    struct Search {
        const std::u16string* name;
        HWND found;
    } search{&class_name, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* search = reinterpret_cast<Search*>(parameter);
            WCHAR name[256] = {};
            GetClassNameW(window, name, 256);
            if (*search->name != name) return TRUE;
            search->found = window;
            // Stops the enumeration, so the first match wins; with no match, found stays null.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace NarrixTest
