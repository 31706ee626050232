// The desktop controller's speed: the keyboard hook's cost per event, and two latencies of the
// running program on the simulated desktop with the program's own voice and dictionaries: a
// physical Space press to the pause on the audio device, and Ctrl+C in an editor to the first
// sample handed to the device. The desktop's clock is the test's, so the copy capture's fixed
// 180 ms wait takes no real time: the Ctrl+C figures add it, as the user waits it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "Desktop.h"
#include "Narrix_VOCALIZE.h"
#include "QuietOutput.h"
#include "ScenePrograms.h"
#include "TavixWinCapture.h"
#include "TestHooks.h"

namespace {

using Kind = NarrixTest::AudioEvent::Kind;
using NarrixTest::Clock;

constexpr std::chrono::milliseconds kSafety{20000};
// What the copy capture waits after Ctrl+C, in milliseconds.
constexpr double kCopyWait = 180;
const std::string kPlaybackStarts =
    "SpeechWorker b TavixVocalizePlaySamples Starting audio playback\n";
const std::string kPlaybackEnds = "SpeechWorker a TavixVocalizePlaySamples\n";

// The moment the controller last handed a text to the speech service.
std::atomic<Clock::rep> QueuedAt{0};
TavixSpeechCallbackType Speech = nullptr;
void TimedSpeech(const WCHAR* text) {
    QueuedAt = Clock::now().time_since_epoch().count();
    Speech(text);
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Report(benchmark::State& state, const std::string& name, std::vector<double> values) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_median_ms"] = values[values.size() / 2];
    state.counters[name + "_p90_ms"] = values[values.size() * 9 / 10];
}

// A passed-on key (one that is none of the three gestures), with no debug output captured.
void BM_KeyboardProcPassedOnEvent(benchmark::State& state) {
    KBDLLHOOKSTRUCT event{'A', 0x1E, 0, 0, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            KeyboardProc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&event)));
    }
    state.SetLabel("one hook call");
}
BENCHMARK(BM_KeyboardProcPassedOnEvent)->Repetitions(9)->ReportAggregatesOnly(true);

// A Space press while speech is idle: the busy query, then passed on.
void BM_KeyboardProcSpaceWhileIdle(benchmark::State& state) {
    KBDLLHOOKSTRUCT down{VK_SPACE, 0x39, 0, 0, 0};
    KBDLLHOOKSTRUCT up{VK_SPACE, 0x39, LLKHF_UP, 0, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            KeyboardProc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&down)));
        benchmark::DoNotOptimize(KeyboardProc(HC_ACTION, WM_KEYUP, reinterpret_cast<LPARAM>(&up)));
    }
    state.SetLabel("two hook calls: Space down and up");
}
BENCHMARK(BM_KeyboardProcSpaceWhileIdle)->Repetitions(9)->ReportAggregatesOnly(true);

// The controller with the program's data files, on the simulated desktop.
class Desktop {
public:
    Desktop() {
        NarrixTest::ResetDesktop();
        NarrixTest::UseEmptyRegistry(
            (std::filesystem::temp_directory_path() / "narrix-bench-registry").string());
        NarrixTest::SetModuleFileName(std::string(NARRIX_PROGRAM_DIR) + "/bench");
        NarrixTest::StartDebugCapture();
        started_ = run_.Start(u"NarrixController") && run_.Running() &&
                   NarrixTest::WaitForDebugMessage("SpeechWorker arrive \n", 1, kSafety) &&
                   TavixSpeechCallback != nullptr;
        if (started_) {
            Speech = TavixSpeechCallback;
            TavixSetSpeechCallback(TimedSpeech);
        }
    }
    ~Desktop() { run_.Close(u"NarrixController"); }
    bool started() const { return started_; }

    // Waits until the worker has left playback for the nth time.
    bool WaitForPlaybackEnd(std::size_t count) {
        return NarrixTest::WaitForDebugMessage(kPlaybackEnds, count, kSafety);
    }

private:
    NarrixTest::ProgramRun run_;
    bool started_ = false;
};

// A physical Space down while speech plays to the moment the device pauses (or restarts): the
// hook, the posted command, the service's request and the player's 10 ms poll.
void BM_SpacePressToPause(benchmark::State& state) {
    QuietOutput quiet;
    Desktop desktop;
    if (!desktop.started()) {
        state.SkipWithError("the controller did not start");
        return;
    }
    NarrixTest::Editor editor;
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::RealTime);
    std::u16string text = u"Please read this";
    for (int i = 0; i < 40; ++i) text += u" long sentence again and again";
    NarrixVocalizeText(text.c_str());
    if (!NarrixTest::WaitForAudio([](const auto& s) { return !s.empty() && s[0].Has(Kind::Write); },
                                  kSafety)) {
        state.SkipWithError("speech did not start");
        return;
    }
    std::vector<double> latencies;
    std::size_t toggles = 0;
    for (auto _ : state) {
        const Kind kind = toggles % 2 == 0 ? Kind::Pause : Kind::Restart;
        const std::size_t before = NarrixTest::AudioSessions()[0].Count(kind);
        const Clock::time_point pressed = Clock::now();
        NarrixTest::KeyDown(VK_SPACE);
        if (!NarrixTest::WaitForAudio([&](const auto& s) { return s[0].Count(kind) > before; },
                                      kSafety)) {
            state.SkipWithError("the device did not follow the Space");
            break;
        }
        NarrixTest::KeyUp(VK_SPACE);
        NarrixTest::Settle();
        const NarrixTest::AudioSession session = NarrixTest::AudioSessions()[0];
        std::vector<NarrixTest::AudioEvent> events;
        for (const auto& event : session.events) {
            if (event.kind == kind) events.push_back(event);
        }
        latencies.push_back(Milliseconds(events.back().time - pressed));
        state.SetIterationTime(latencies.back() / 1000.0);
        ++toggles;
    }
    NarrixVocalizeStop();
    desktop.WaitForPlaybackEnd(1);
    Report(state, "press_to_device", latencies);
    state.SetLabel("Space down to the device's pause or restart, speech playing");
}
BENCHMARK(BM_SpacePressToPause)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// Ctrl+C in an editor holding a ten-word sentence to the first sample on the device, the voice
// loaded: in all with the copy capture's fixed 180 ms wait, and split into the capture up to the
// hand-over to the speech service (the 180 ms, then the capture itself), the worker's take and
// synthesis, and the start of playback.
void BM_CopyToFirstSample(benchmark::State& state) {
    QuietOutput quiet;
    Desktop desktop;
    if (!desktop.started()) {
        state.SkipWithError("the controller did not start");
        return;
    }
    NarrixTest::Editor editor;
    editor.SetText(u"The meeting starts at ten in the large room downstairs today.");
    std::vector<double> totals, captures, syntheses, starts;
    std::size_t utterances = 0;
    for (auto _ : state) {
        NarrixTest::UseCaptureDevice(NarrixTest::Pace::RealTime);
        const std::size_t played = NarrixTest::CountDebugMessages(kPlaybackStarts);
        std::atomic<bool> synthesized{false};
        Clock::time_point synthesis_done{};
        std::thread watch([&] {
            if (NarrixTest::WaitForDebugMessage(kPlaybackStarts, played + 1, kSafety)) {
                synthesis_done = Clock::now();
                synthesized = true;
            }
        });
        const Clock::time_point pressed = Clock::now();
        NarrixTest::Chord({VK_LCONTROL, 'C'});
        NarrixTest::Settle();
        NarrixTest::Advance(180);
        const bool written = NarrixTest::WaitForAudio(
            [](const auto& s) { return !s.empty() && s[0].Has(Kind::Write); }, kSafety);
        watch.join();
        if (!written || !synthesized) {
            state.SkipWithError("the sentence did not reach the device");
            break;
        }
        const Clock::time_point first = NarrixTest::AudioSessions()[0].First(Kind::Write)->time;
        const Clock::time_point captured{Clock::duration(QueuedAt.load())};
        // The wait passed on the desktop's clock, not in real time: it is added as it passes.
        totals.push_back(kCopyWait + Milliseconds(first - pressed));
        captures.push_back(kCopyWait + Milliseconds(captured - pressed));
        syntheses.push_back(Milliseconds(synthesis_done - captured));
        starts.push_back(Milliseconds(first - synthesis_done));
        state.SetIterationTime(totals.back() / 1000.0);
        NarrixVocalizeStop();
        if (!desktop.WaitForPlaybackEnd(++utterances)) {
            state.SkipWithError("playback did not end");
            break;
        }
        NarrixTest::Settle();
    }
    Report(state, "total", totals);
    Report(state, "capture_and_queue", captures);
    Report(state, "synthesis", syntheses);
    Report(state, "playback_start", starts);
    state.SetLabel("Ctrl+C to first sample, with the 180 ms wait");
}
BENCHMARK(BM_CopyToFirstSample)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
