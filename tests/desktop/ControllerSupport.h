// The controller on the simulated desktop: started on a thread of its own as the program's entry
// point, closed from outside, with what it speaks recorded on its way to the speech service.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Waits until the speech worker has loaded the voice or failed to. It tells the desktop nothing,
// so its state is polled; false when it is still starting after kSafety.
inline bool WaitForSpeechStart() {
    const auto deadline = std::chrono::steady_clock::now() + kSafety;
    while (NarrixVocalizeStartState() == NARRIX_SPEECH_STARTING) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline HWND FindTopLevel(const std::u16string& class_name) {
    return NarrixTest::FindTopLevelWindow(class_name);
}

// The controller: wWinMain on a thread of its own; once it runs, what it speaks is recorded.
class Controller {
public:
    void Launch() { run_.Launch(); }
    void Start() {
        ASSERT_TRUE(run_.Start(u"NarrixController"));
        if (run_.Running()) SpeechRecord::Instance().Install();
    }
    int Wait() { return run_.Wait(); }
    int Close() { return run_.Close(u"NarrixController"); }
    bool Running() const { return run_.Running(); }
    HWND Window() const { return FindTopLevel(u"NarrixController"); }

private:
    NarrixTest::ProgramRun run_;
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
    // Ctrl+C in a program that copies nothing and answers at once: the window information comes
    // within 50 ms of the 180.
    void CopyCaptureOfNothing() {
        NarrixTest::Chord({VK_LCONTROL, 'C'});
        ASSERT_TRUE(NarrixTest::Settle());
        ASSERT_TRUE(NarrixTest::Advance(230));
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
