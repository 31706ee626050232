// The speech service with the real engine, the tone voice of its program folder and the capture
// device. Tests hold the worker at chosen trace lines (or at the engine's synthesis line) to
// reach each state; waits have generous time-outs that only a hang reaches.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "Narrix_VOCALIZE.h"
#include "ProgramFolder.h"
#include "Prose.h"
#include "TestHooks.h"

namespace {

using Kind = NarrixTest::AudioEvent::Kind;
using NarrixTest::AudioSession;
using std::chrono::milliseconds;

constexpr milliseconds kSafety{20000};

const std::string kArrive = "SpeechWorker arrive \n";
const std::string kTake =
    "SpeechWorker in if (!SpeechQueue.empty()) b Text.swap(SpeechQueue.front());\n";
const std::string kTry = "SpeechWorker b try \n";
const std::string kIdle = "SpeechWorker a LeaveCriticalSection; if (Text.empty() break;\n";
const std::string kPlayBegin = "SpeechWorker b TavixVocalizePlaySamples Starting audio playback\n";
const std::string kPlayEnd = "SpeechWorker a TavixVocalizePlaySamples\n";
const std::string kFailedStart =
    "SpeechWorker a LeaveCriticalSection Unable to initialize TavixVocalizer return 1\n";
const std::string kEnd = "SpeechWorker a TavixVocalizerTerminate exit return 0\n";
const std::string kPaused = "TavixVocalize: PAUSED\n";
const std::string kCancel = "TavixVocalize: Cancel playback\n";

// Stands in for a stream buffer of the engine's output: keeps the text and can hold the writing
// thread at the end of a line that begins with a given prefix.
class HeldOutput : public std::streambuf {
public:
    void HoldAtLine(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        prefix_ = prefix;
        armed_ = true;
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kSafety, [&] { return holding_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = holding_ = false;
        changed_.notify_all();
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        std::unique_lock<std::mutex> lock(mutex_);
        text_.push_back(static_cast<char>(c));
        line_.push_back(static_cast<char>(c));
        if (c != '\n') return c;
        if (armed_ && line_.rfind(prefix_, 0) == 0) {
            armed_ = false;
            holding_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !holding_; });
        }
        line_.clear();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
        return n;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_, line_, prefix_;
    bool armed_ = false, holding_ = false;
};

class SpeechService : public ::testing::Test {
protected:
    void SetUp() override {
        NarrixTest::UseCaptureDevice();
        NarrixTest::StartDebugCapture();
        old_out_ = std::cout.rdbuf(&out_);
        old_err_ = std::cerr.rdbuf(&err_);
    }
    void TearDown() override {
        for (const std::string& line : {kArrive, kTry, kIdle, kPlayBegin}) {
            NarrixTest::ReleaseDebugMessage(line);
        }
        out_.Release();
        NarrixVocalizeTerminate();
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
        NarrixTest::StopDebugCapture();
        NarrixTest::UseConfiguredDevice();
        NarrixTest::SetModuleFileName("");
    }

    static void Start() { ASSERT_TRUE(NarrixVocalizeInitialize()); }
    static void Speak(const char16_t* text) { NarrixVocalizeText(text); }

    static std::size_t Count(const std::string& message) {
        return NarrixTest::CountDebugMessages(message);
    }
    static bool WaitFor(const std::string& message, std::size_t count = 1) {
        return NarrixTest::WaitForDebugMessage(message, count, kSafety);
    }
    // Until the worker has played count texts and then found the queue empty.
    static bool WaitUntilIdleAfterPlaying(std::size_t count) {
        return NarrixTest::WaitForDebugMessages(
            [&](const std::vector<std::string>& messages) {
                std::size_t played = 0;
                bool idle = false;
                for (const std::string& message : messages) {
                    if (message == kPlayEnd) ++played, idle = false;
                    if (message == kTake) idle = false;
                    if (message == kIdle) idle = true;
                }
                return played >= count && idle;
            },
            kSafety);
    }
    static bool WaitUntilHeldAt(const std::string& message) {
        return NarrixTest::WaitUntilHeldAtDebugMessage(message, kSafety);
    }
    static bool WaitForFirstWrite() {
        return NarrixTest::WaitForAudio(
            [](const auto& sessions) { return !sessions.empty() && sessions[0].Has(Kind::Write); },
            kSafety);
    }
    static std::vector<AudioSession> Sessions() { return NarrixTest::AudioSessions(); }
    static bool PlayedWhole(const AudioSession& session) {
        return session.Has(Kind::Done) && !session.Has(Kind::Reset) && !session.Has(Kind::Pause) &&
               session.FramesWritten() > 0 && session.FramesPlayed() == session.FramesWritten();
    }
    // What the last stop summary reports.
    struct StopSummary {
        long generation;
        bool busy;
        bool requested;
    };
    static std::optional<StopSummary> LastStopSummary() {
        static const std::regex summary(
            "NarrixVocalizeStop\nEXIT NarrixVocalizeStop\nSpeechBusy = ([01])\n"
            "SpeechGeneration = (-?[0-9]+)\nStop requested = (YES|NO)");
        const std::vector<std::string> messages = NarrixTest::DebugMessages();
        for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
            std::smatch match;
            if (!std::regex_match(*message, match, summary)) continue;
            return StopSummary{std::stol(match[2]), match[1] == "1", match[3] == "YES"};
        }
        return std::nullopt;
    }

    HeldOutput out_, err_;
    std::streambuf* old_out_ = nullptr;
    std::streambuf* old_err_ = nullptr;
};

TEST_F(SpeechService, TracesOneTextFromStartToEnd) {
    Start();
    Speak(u"a");
    ASSERT_TRUE(WaitFor(kIdle));
    NarrixVocalizeTerminate();
    const std::vector<std::string> expected = {
        kArrive,
        "SpeechWorker b if (!SpeechQueue.empty())\n",
        kTake,
        "SpeechWorker in if (!SpeechQueue.empty()) a Text.swap(SpeechQueue.front()); b "
        "SpeechQueue.pop_front();\n",
        "SpeechWorker in if (!SpeechQueue.empty()) a SpeechQueue.pop_front(); b "
        "InterlockedExchange(&SpeechBusy, 1);\n",
        "SpeechWorker in if (!SpeechQueue.empty()) a InterlockedExchange(&SpeechBusy, 1); b "
        "Generation = InterlockedCompareExchange\n",
        "SpeechWorker in if (!SpeechQueue.empty()) a Generation = InterlockedCompareExchange b "
        "TavixVocalizeResetPlaybackStop\n",
        "SpeechWorker in if (!SpeechQueue.empty()) a TavixVocalizeResetPlaybackStop b "
        "TavixVocalizeResetPlaybackPause\n",
        "SpeechWorker in if (!SpeechQueue.empty()) a TavixVocalizeResetPlaybackPause\n",
        "SpeechWorker b LeaveCriticalSection \n",
        "SpeechWorker a LeaveCriticalSection; b if (Text.empty()\n",
        kTry,
        kPlayBegin,
        kPlayEnd,
        "SpeechWorker b if (!SpeechQueue.empty())\n",
        "SpeechWorker in if (!SpeechQueue.empty()) else b InterlockedExchange(&SpeechBusy, 0)\n",
        "SpeechWorker in if (!SpeechQueue.empty()) else a InterlockedExchange(&SpeechBusy, 0)\n",
        "SpeechWorker b LeaveCriticalSection \n",
        "SpeechWorker a LeaveCriticalSection; b if (Text.empty()\n",
        kIdle,
        "SpeechWorker b InterlockedExchange\n",
        kEnd,
    };
    EXPECT_EQ(NarrixTest::DebugMessages(), expected);
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(PlayedWhole(sessions[0]));
    EXPECT_EQ(sessions[0].format.nSamplesPerSec, 8000u);  // the voice's rate
    EXPECT_NE(out_.Text().find("ONNX generated "), std::string::npos);
    EXPECT_EQ(err_.Text(), "");
}

TEST_F(SpeechService, NothingHappensBeforeTheServiceStarts) {
    Speak(u"a");
    EXPECT_FALSE(NarrixVocalizeStop());
    EXPECT_FALSE(NarrixVocalizeIsBusy());
    EXPECT_FALSE(NarrixVocalizePausePlayback());
    NarrixVocalizeTerminate();
    EXPECT_EQ(NarrixTest::DebugMessages(),
              (std::vector<std::string>{
                  "NarrixVocalizeStop arrive\n",
                  "NarrixVocalizeStop if (!SpeechThread) SpeechThread is NULL return FALSE\n"}));
}

TEST_F(SpeechService, InitializeTwiceStartsOneWorker) {
    Start();
    Start();
    NarrixVocalizeTerminate();
    EXPECT_EQ(Count(kArrive), 1u);
    EXPECT_EQ(Count(kEnd), 1u);
    Start();  // and it starts again after termination
    ASSERT_TRUE(WaitFor(kArrive, 2));
}

TEST_F(SpeechService, StopWhileIdleLeavesAQueuedTextToBeSpoken) {
    Start();
    NarrixTest::HoldAtDebugMessage(kIdle);
    Speak(u"a");
    ASSERT_TRUE(WaitUntilHeldAt(kIdle));  // spoken; the worker is idle, outside the lock
    Speak(u"hello");
    EXPECT_FALSE(NarrixVocalizeIsBusy());
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 1u);
    EXPECT_FALSE(NarrixVocalizeStop());
    const auto summary = LastStopSummary();
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->busy);
    EXPECT_FALSE(summary->requested);
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 1u);
    NarrixTest::ReleaseDebugMessage(kIdle);
    ASSERT_TRUE(WaitUntilIdleAfterPlaying(2));
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(PlayedWhole(sessions[1]));
    EXPECT_GT(sessions[1].FramesWritten(), sessions[0].FramesWritten());  // "hello", not "a"
    // A stop that found the service idle advanced nothing.
    EXPECT_FALSE(NarrixVocalizeStop());
    EXPECT_EQ(LastStopSummary()->generation, summary->generation);
}

// A toggle while idle flips nothing, not even for a text that waits: it starts unpaused.
TEST_F(SpeechService, APauseToggledWhileIdleDoesNothing) {
    Start();
    NarrixTest::HoldAtDebugMessage(kIdle);
    Speak(u"a");
    ASSERT_TRUE(WaitUntilHeldAt(kIdle));
    Speak(u"hello");
    NarrixVocalizeTogglePlaybackPause();
    NarrixTest::ReleaseDebugMessage(kIdle);
    ASSERT_TRUE(WaitUntilIdleAfterPlaying(2));
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(PlayedWhole(sessions[0]));
    EXPECT_TRUE(PlayedWhole(sessions[1]));
    EXPECT_EQ(Count(kPaused), 0u);
}

// A text the worker has taken is counted as waiting until the service is busy with it, at every
// step of the take: a caller reading the count, then the busy flag, never misses it.
TEST_F(SpeechService, ATakenTextIsWaitingOrBusyAtEveryStepOfTheTake) {
    const std::string steps[] = {
        "SpeechWorker in if (!SpeechQueue.empty()) a Text.swap(SpeechQueue.front()); b "
        "SpeechQueue.pop_front();\n",
        "SpeechWorker in if (!SpeechQueue.empty()) a SpeechQueue.pop_front(); b "
        "InterlockedExchange(&SpeechBusy, 1);\n",
        "SpeechWorker in if (!SpeechQueue.empty()) a InterlockedExchange(&SpeechBusy, 1); b "
        "Generation = InterlockedCompareExchange\n",
        "SpeechWorker in if (!SpeechQueue.empty()) a TavixVocalizeResetPlaybackPause\n",
    };
    Start();
    std::size_t taken = 0;
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        NarrixTest::HoldAtDebugMessage(step);
        Speak(u"a");
        ASSERT_TRUE(WaitUntilHeldAt(step));
        EXPECT_TRUE(NarrixVocalizeQueuedTexts() != 0 || NarrixVocalizeIsBusy());
        NarrixTest::ReleaseDebugMessage(step);
        ASSERT_TRUE(WaitUntilIdleAfterPlaying(++taken));
    }
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 0u);
    EXPECT_FALSE(NarrixVocalizeIsBusy());
}

TEST_F(SpeechService, StopDuringSynthesisDropsItsSamples) {
    Start();
    out_.HoldAtLine("ONNX generated ");
    Speak(u"hello world");
    ASSERT_TRUE(out_.WaitUntilHeld());  // the samples exist; the engine has not returned yet
    EXPECT_TRUE(NarrixVocalizeIsBusy());
    Speak(u"a");
    EXPECT_TRUE(NarrixVocalizeStop());
    const auto summary = LastStopSummary();
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->busy);
    EXPECT_TRUE(summary->requested);
    out_.Release();
    ASSERT_TRUE(WaitFor(kIdle));
    EXPECT_EQ(Count(kPlayBegin), 0u);
    EXPECT_EQ(Count(kTake), 1u);  // the text queued behind it was discarded
    EXPECT_TRUE(Sessions().empty());
    EXPECT_FALSE(NarrixVocalizeIsBusy());

    // The discarded text's wake-up may still be pending: wait for the playback itself.
    Speak(u"a");
    ASSERT_TRUE(WaitUntilIdleAfterPlaying(1));
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(PlayedWhole(sessions[0]));
    // The stop advanced the generation by one.
    EXPECT_FALSE(NarrixVocalizeStop());
    EXPECT_EQ(LastStopSummary()->generation, summary->generation + 1);
}

TEST_F(SpeechService, StopDuringPlaybackCutsItAndDiscardsTheQueue) {
    Start();
    Speak(u"hello world this is a test");
    Speak(u"hello");
    Speak(u"world");
    ASSERT_TRUE(WaitForFirstWrite());
    EXPECT_TRUE(NarrixVocalizeStop());
    ASSERT_TRUE(WaitFor(kCancel));
    ASSERT_TRUE(WaitFor(kIdle));
    EXPECT_EQ(Count(kTake), 1u);
    auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].Has(Kind::Reset));
    EXPECT_LT(sessions[0].FramesPlayed(), sessions[0].FramesWritten());

    Speak(u"a");
    ASSERT_TRUE(WaitUntilIdleAfterPlaying(2));
    sessions = Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(PlayedWhole(sessions[1]));
    EXPECT_EQ(Count(kCancel), 1u);
}

TEST_F(SpeechService, PauseToggledBeforePlaybackPausesItRightAfterItBegins) {
    Start();
    NarrixTest::HoldAtDebugMessage(kPlayBegin);
    Speak(u"hello");
    ASSERT_TRUE(WaitUntilHeldAt(kPlayBegin));  // busy, synthesized, not yet playing
    EXPECT_TRUE(NarrixVocalizeIsBusy());
    NarrixVocalizeTogglePlaybackPause();
    NarrixTest::ReleaseDebugMessage(kPlayBegin);
    ASSERT_TRUE(WaitFor(kPaused));
    auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const auto pause = sessions[0].First(Kind::Pause);
    ASSERT_TRUE(pause);
    EXPECT_LT(pause->frames_played, sessions[0].FramesWritten());
    EXPECT_FALSE(sessions[0].Has(Kind::Done));

    NarrixVocalizeTogglePlaybackPause();
    ASSERT_TRUE(WaitFor(kPlayEnd));
    Speak(u"a");  // the next text starts unpaused
    ASSERT_TRUE(WaitFor(kPlayEnd, 2));
    sessions = Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].FramesPlayed(), sessions[0].FramesWritten());
    EXPECT_TRUE(PlayedWhole(sessions[1]));
    EXPECT_EQ(Count(kPaused), 1u);
    EXPECT_EQ(Count("TavixVocalize: RESUMED\n"), 1u);
}

TEST_F(SpeechService, PauseRequestsWorkOnlyWhileBusyAndNeverResume) {
    Start();
    EXPECT_FALSE(NarrixVocalizePausePlayback());
    NarrixVocalizeTogglePlaybackPause();  // idle: nothing to flip
    NarrixTest::HoldAtDebugMessage(kPlayBegin);
    Speak(u"hello");
    ASSERT_TRUE(WaitUntilHeldAt(kPlayBegin));
    EXPECT_TRUE(NarrixVocalizePausePlayback());
    EXPECT_TRUE(NarrixVocalizePausePlayback());
    NarrixTest::ReleaseDebugMessage(kPlayBegin);
    ASSERT_TRUE(WaitFor(kPaused));
    EXPECT_TRUE(NarrixVocalizeStop());
    ASSERT_TRUE(WaitFor(kCancel));
    ASSERT_TRUE(WaitFor(kIdle));
    EXPECT_EQ(Count("TavixVocalize: RESUMED\n"), 0u);
}

TEST_F(SpeechService, The33rdQueuedTextIsDropped) {
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::Instant);
    NarrixTest::HoldAtDebugMessage(kArrive);
    Start();
    ASSERT_TRUE(WaitUntilHeldAt(kArrive));
    for (int i = 0; i < 33; ++i) Speak(u"a");
    NarrixTest::HoldAtDebugMessage(kTry);
    NarrixTest::ReleaseDebugMessage(kArrive);
    ASSERT_TRUE(WaitUntilHeldAt(kTry));  // one taken: 31 wait, room for one more
    Speak(u"a");
    Speak(u"a");
    NarrixTest::ReleaseDebugMessage(kTry);
    ASSERT_TRUE(WaitFor(kIdle));
    EXPECT_EQ(Count(kTake), 33u);
    EXPECT_EQ(Sessions().size(), 33u);
}

TEST_F(SpeechService, EmptyTextsAndUnpairedSurrogatesAreNeverQueued) {
    NarrixTest::HoldAtDebugMessage(kArrive);
    Start();
    ASSERT_TRUE(WaitUntilHeldAt(kArrive));
    Speak(nullptr);
    Speak(u"");
    Speak(u"a\xD800 b");
    Speak(u"\xDC00");
    Speak(u"a\xDBFF");
    Speak(u"a \U0001F600");  // a proper pair is queued (whether the voice can say it or not)
    Speak(u"a");
    NarrixTest::ReleaseDebugMessage(kArrive);
    ASSERT_TRUE(WaitFor(kIdle));
    EXPECT_EQ(Count(kTake), 2u);
}

TEST_F(SpeechService, MissingModelEndsTheWorkerAndTerminationStillCompletes) {
    ProgramFolder program;
    program.CopyFrom(NARRIX_SERVICE_TEST_DIR, {"cmudict.dict", "TavixPronunciations.dict",
                                               "models/en_US-hfc_male-medium.onnx.json"});
    NarrixTest::SetModuleFileName(program.file("narrix"));
    NarrixTest::HoldAtDebugMessage(kArrive);
    Start();
    ASSERT_TRUE(WaitUntilHeldAt(kArrive));
    Speak(u"queued while the engine starts");
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 1u);
    NarrixTest::ReleaseDebugMessage(kArrive);
    ASSERT_TRUE(WaitFor(kFailedStart));
    EXPECT_FALSE(NarrixVocalizeAcceptsText());
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 0u);
    Speak(u"a");
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 0u);
    EXPECT_FALSE(NarrixVocalizeIsBusy());
    EXPECT_FALSE(NarrixVocalizeStop());
    NarrixVocalizeTerminate();
    EXPECT_EQ(Count(kTake), 0u);
    EXPECT_EQ(Count(kEnd), 0u);
    EXPECT_TRUE(Sessions().empty());
    const std::string last = "TavixVocalizer: cannot load ONNX model.\n";
    const std::string errors = err_.Text();
    ASSERT_GE(errors.size(), last.size());
    EXPECT_EQ(errors.substr(errors.size() - last.size()), last);
}

// A caller that queued texts can tell when they have all been spoken: none waits and the
// service is not busy.
TEST_F(SpeechService, TellsWhetherItTakesTextsAndHowManyWait) {
    EXPECT_FALSE(NarrixVocalizeAcceptsText());
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 0u);
    NarrixTest::HoldAtDebugMessage(kArrive);
    Start();
    ASSERT_TRUE(WaitUntilHeldAt(kArrive));
    EXPECT_TRUE(NarrixVocalizeAcceptsText());  // texts queue up while the engine starts
    Speak(u"hello");
    Speak(u"world");
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 2u);
    NarrixTest::ReleaseDebugMessage(kArrive);
    ASSERT_TRUE(WaitUntilIdleAfterPlaying(2));
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 0u);
    EXPECT_FALSE(NarrixVocalizeIsBusy());
    EXPECT_TRUE(NarrixVocalizeAcceptsText());
    NarrixVocalizeTerminate();
    EXPECT_FALSE(NarrixVocalizeAcceptsText());
    EXPECT_EQ(NarrixVocalizeQueuedTexts(), 0u);
}

// In a process of its own under an address-space limit (64 MB more than the running service
// holds): a text whose synthesis cannot get the memory fails with one line of the engine's and
// nothing thrown, and the worker goes on with the next text.
TEST_F(SpeechService, ATextWithoutMemoryIsPassedOverAndTheNextIsSpoken) {
    if (const char* reason = AddressSpaceLimitUnavailable()) GTEST_SKIP() << reason;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Writes what it saw, and ends the process.
    const auto speak_long_then_short = [this] {
        const auto fail = [](const char* why) {
            std::fprintf(stderr, "%s\n", why);
            std::_Exit(1);
        };
        if (!NarrixVocalizeInitialize()) fail("the service did not start");
        Speak(u"a");  // the engine loaded and the device used once before the limit
        if (!WaitUntilIdleAfterPlaying(1)) fail("the first text was not played");
        if (!LimitAddressSpaceToMore(64u << 20)) fail("cannot limit the address space");
        const std::string prose = Prose(60000);
        Speak(std::u16string(prose.begin(), prose.end()).c_str());
        Speak(u"a");
        if (!WaitUntilIdleAfterPlaying(2)) fail("the text after it was not played");
        const std::string errors = err_.Text();
        std::size_t engine_lines = 0;
        std::istringstream lines(errors);
        for (std::string line; std::getline(lines, line);) {
            engine_lines += line.rfind("TavixVocalizer", 0) == 0;
        }
        std::fprintf(stderr, "%splayed %zu, %zu thrown, %zu engine line(s)\n", errors.c_str(),
                     Count(kPlayBegin), Count("Narrix: vocalization failed.\n"), engine_lines);
        std::_Exit(0);
    };
    EXPECT_EXIT(speak_long_then_short(), testing::ExitedWithCode(0),
                "played 2, 0 thrown, 1 engine line\\(s\\)\n");
}

TEST_F(SpeechService, ShutdownWhilePlayingWaitsUntilItHasPlayedOut) {
    Start();
    Speak(u"hello");
    Speak(u"world");  // queued, not taken: dropped by the shutdown
    ASSERT_TRUE(WaitForFirstWrite());
    NarrixVocalizeTerminate();
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(PlayedWhole(sessions[0]));
    EXPECT_EQ(Count(kTake), 1u);
    EXPECT_EQ(Count(kEnd), 1u);
}

TEST_F(SpeechService, ShutdownWhilePausedCutsThePausedUtterance) {
    Start();
    Speak(u"hello world");
    ASSERT_TRUE(WaitForFirstWrite());
    NarrixVocalizeTogglePlaybackPause();
    ASSERT_TRUE(WaitFor(kPaused));
    NarrixVocalizeTerminate();
    EXPECT_EQ(Count(kCancel), 1u);
    EXPECT_EQ(Count(kEnd), 1u);
    EXPECT_TRUE(Sessions()[0].Has(Kind::Reset));
}

}  // namespace
