// Latencies of the speech service with the program's own data files (the default voice and both
// dictionaries), on the null device (the layer's capture device, which consumes samples at the
// real rate and notes when). Each benchmark reports the median, the 90th percentile and the
// largest of its iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Narrix_VOCALIZE.h"
#include "QuietOutput.h"
#include "TestHooks.h"

namespace {

using Kind = NarrixTest::AudioEvent::Kind;
using NarrixTest::Clock;

constexpr std::chrono::milliseconds kSafety{20000};
const std::string kPlayEnd = "SpeechWorker a TavixVocalizePlaySamples\n";

// The service as the program runs it, started once for all benchmarks.
class Service {
public:
    Service() {
        NarrixTest::SetModuleFileName(std::string(NARRIX_PROGRAM_DIR) + "/bench");
        NarrixTest::StartDebugCapture();
        NarrixVocalizeInitialize();
    }
    ~Service() { NarrixVocalizeTerminate(); }

    // Queues the text and waits until its samples reach the device; the time it was handed
    // over, or nothing.
    std::optional<Clock::time_point> SpeakUntilWritten(const char16_t* text) {
        NarrixTest::UseCaptureDevice();
        NarrixVocalizeText(text);
        if (!NarrixTest::WaitForAudio(
                [](const auto& s) { return !s.empty() && s[0].Has(Kind::Write); }, kSafety)) {
            return std::nullopt;
        }
        return NarrixTest::AudioSessions()[0].First(Kind::Write)->time;
    }

    // Stops the utterance and waits until the worker has left playback; when the output was cut.
    std::optional<Clock::time_point> StopAndWait() {
        const std::size_t played = NarrixTest::CountDebugMessages(kPlayEnd);
        NarrixVocalizeStop();
        if (!NarrixTest::WaitForDebugMessage(kPlayEnd, played + 1, kSafety)) return std::nullopt;
        const auto cut = NarrixTest::AudioSessions()[0].First(Kind::Reset);
        return cut ? std::optional(cut->time) : std::nullopt;
    }
};

Service& TheService() {
    static Service service;
    return service;
}

void Report(benchmark::State& state, std::vector<double> milliseconds) {
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p90_ms"] = milliseconds[milliseconds.size() * 9 / 10];
    state.counters["max_ms"] = milliseconds.back();
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// From NarrixVocalizeStop to the moment the device's output is cut. The stop comes at a varying
// point of the player's 10 ms polling period, as a key press would.
void BM_StopToEndOfPlayback(benchmark::State& state) {
    QuietOutput quiet;
    Service& service = TheService();
    std::vector<double> latencies;
    unsigned step = 0;
    for (auto _ : state) {
        if (!service.SpeakUntilWritten(
                u"please remember to save your work before you close the window")) {
            state.SkipWithError("the text did not reach the device");
            break;
        }
        Sleep(20 + (step++ * 7) % 23);
        const Clock::time_point stop = Clock::now();
        const auto cut = service.StopAndWait();
        if (!cut) {
            state.SkipWithError("playback was not cut");
            break;
        }
        latencies.push_back(Milliseconds(*cut - stop));
        state.SetIterationTime(latencies.back() / 1000.0);
    }
    Report(state, latencies);
}
BENCHMARK(BM_StopToEndOfPlayback)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// From NarrixVocalizeText to the first sample handed to the device, for five words, with the
// worker idle and its voice loaded.
void BM_TextToFirstSample(benchmark::State& state) {
    QuietOutput quiet;
    Service& service = TheService();
    std::vector<double> latencies;
    for (auto _ : state) {
        const Clock::time_point queued = Clock::now();
        const auto written = service.SpeakUntilWritten(u"please save your work now");
        if (!written) {
            state.SkipWithError("the text did not reach the device");
            break;
        }
        latencies.push_back(Milliseconds(*written - queued));
        state.SetIterationTime(latencies.back() / 1000.0);
        if (!service.StopAndWait()) {
            state.SkipWithError("playback was not cut");
            break;
        }
    }
    Report(state, latencies);
}
BENCHMARK(BM_TextToFirstSample)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
