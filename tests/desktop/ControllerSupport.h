// The controller on the simulated desktop: started on a thread of its own as the program's entry
// point, closed from outside, with what it speaks recorded on its way to the speech service.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "Narrix_VOCALIZE.h"
#include "TavixWinCapture.h"
#include "TempDir.h"
#include "TestHooks.h"
#include "win32.h"

namespace ControllerTest {

using NarrixTest::milliseconds;

inline constexpr milliseconds kSafety{10000};
// Every text of the scenes holds this word, which no debug line may ever show.
inline constexpr char kMarker[] = "zebrafish";

// Every text handed to the speech callback, then passed on to the speech service.
class SpeechRecord {
public:
    static SpeechRecord& Instance() {
        static SpeechRecord record;
        return record;
    }
    // Puts the record between the controller and the speech service, if there is speech.
    void Install() {
        Clear();
        if (TavixSpeechCallback == nullptr || TavixSpeechCallback == &Speak) return;
        next_ = TavixSpeechCallback;
        TavixSetSpeechCallback(&Speak);
    }
    std::vector<std::u16string> Texts() {
        std::lock_guard<std::mutex> guard(lock_);
        return texts_;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        texts_.clear();
    }

private:
    static void Speak(const WCHAR* text) {
        SpeechRecord& record = Instance();
        {
            std::lock_guard<std::mutex> guard(record.lock_);
            record.texts_.emplace_back(text);
        }
        record.next_(text);
    }

    std::mutex lock_;
    std::vector<std::u16string> texts_;
    TavixSpeechCallbackType next_ = nullptr;
};

inline std::vector<std::u16string> Spoken() { return SpeechRecord::Instance().Texts(); }

// The top-level window of the class, or null.
inline HWND FindTopLevel(const std::u16string& class_name) {
    struct Search {
        const std::u16string* name;
        HWND found;
    } search{&class_name, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* search = reinterpret_cast<Search*>(parameter);
            WCHAR name[128] = {};
            GetClassNameW(window, name, 128);
            if (*search->name != name) return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// wWinMain on a thread of its own.
class Controller {
public:
    ~Controller() {
        if (thread_.joinable()) Close();
    }

    // Starts the program and returns at once.
    void Launch() {
        ended_ = false;
        thread_ = std::thread([this] {
            exit_code_ =
                wWinMain(GetModuleHandleW(nullptr), nullptr, command_line_, SW_SHOWDEFAULT);
            ended_ = true;
            NarrixTest::Wake();
        });
    }
    // Starts the program and waits until it runs its message loop, or has ended.
    void Start() {
        Launch();
        ASSERT_TRUE(NarrixTest::WaitFor(
            [&] { return ended_.load() || FindTopLevel(u"NarrixController") != nullptr; },
            kSafety));
        ASSERT_TRUE(NarrixTest::Settle());
        if (!ended_) {
            SpeechRecord::Instance().Install();
        }
    }
    // Waits for a program that ends by itself; its exit code.
    int Wait() {
        EXPECT_TRUE(NarrixTest::WaitFor([&] { return ended_.load(); }, kSafety));
        if (thread_.joinable()) thread_.join();
        NarrixTest::ForgetWindowClasses(GetModuleHandleW(nullptr));
        return exit_code_;
    }
    // A close request from outside, then the wait for the end; the exit code.
    int Close() {
        const HWND window = FindTopLevel(u"NarrixController");
        if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
        return Wait();
    }
    bool Running() const { return !ended_; }
    HWND Window() const { return FindTopLevel(u"NarrixController"); }

private:
    std::thread thread_;
    std::atomic<bool> ended_{true};
    int exit_code_ = -1;
    WCHAR command_line_[1] = {0};
};

// A fresh desktop, registry and clipboard for each test; the speech service's data files are
// the small ones of its own tests; every debug line is kept.
class ControllerTestBase : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        NarrixTest::UseEmptyRegistry(folder_.file("registry"));
        NarrixTest::ResetClipboard();
        NarrixTest::ClearLayerFaults();
        NarrixTest::SetModuleFileName(std::string(NARRIX_SERVICE_TEST_DIR) + "/narrix");
        NarrixTest::UseCaptureDevice(NarrixTest::Pace::Instant);
        NarrixTest::StartDebugCapture();
    }
    void TearDown() override {
        if (controller_.Running()) {
            EXPECT_EQ(controller_.Close(), 0);
        }
        EXPECT_TRUE(NarrixTest::Settle());
        EXPECT_EQ(NarrixTest::LayerFaults(), std::vector<std::string>{});
        NarrixTest::SetModuleFileName("");
    }
    std::size_t Count(const std::string& line) { return NarrixTest::CountDebugMessages(line); }

    // The copy capture of a Ctrl+C in the foreground program, 180 ms later.
    void CopyCapture() {
        NarrixTest::Chord({VK_LCONTROL, 'C'});
        ASSERT_TRUE(NarrixTest::Settle());
        ASSERT_TRUE(NarrixTest::Advance(180));
    }
    // Shift+key as a user presses it: Shift held until the command has run.
    void Hotkey(WORD key) {
        NarrixTest::KeyDown(VK_LSHIFT);
        NarrixTest::Press(key);
        ASSERT_TRUE(NarrixTest::Settle());
        NarrixTest::KeyUp(VK_LSHIFT);
        ASSERT_TRUE(NarrixTest::Settle());
    }
    std::u16string BufferText() const { return std::u16string(Buffer, Used); }
    static HWND Tip() { return FindTopLevel(u"Static"); }
    static std::u16string TipText() {
        WCHAR text[512] = {};
        GetWindowTextW(Tip(), text, 512);
        return text;
    }
    static bool TipShown() { return IsWindowVisible(Tip()) != FALSE; }

    TempDir folder_;
    Controller controller_;
};

}  // namespace ControllerTest
