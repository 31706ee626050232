// Latencies of the speech service with the program's own data files (the default voice and both
// dictionaries), started once in this process. The stop is measured on the layer's capture
// device, which consumes samples at the real rate and notes when; the text to its first sample
// both there (the samples queued on it) and on ALSA's null device (NARRIX_AUDIO=alsa:null: the
// samples handed to ALSA by waveOutWrite), with the worker idle and its voice loaded, for texts
// of 5, 100 and 1,000 words of the prose corpus. (The first text of a fresh process, whose
// engine starts first, is in startup_bench.) Each benchmark reports the median, the 90th
// percentile and the largest of its iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Narrix_VOCALIZE.h"
#include "QuietOutput.h"
#include "TestHooks.h"
#include "prose_corpus.h"
#include "win32.h"

namespace {

using Kind = NarrixTest::AudioEvent::Kind;
using NarrixTest::Clock;

constexpr std::chrono::milliseconds kSafety{20000};
const std::string kPlayEnd = "SpeechWorker a TavixVocalizePlaySamples\n";

enum class Device { Capture, AlsaNull };

// The service as the program runs it, started once.
class Service {
public:
    Service() {
        NarrixTest::SetModuleFileName(std::string(NARRIX_PROGRAM_DIR) + "/bench");
        NarrixTest::StartDebugCapture();
        NarrixVocalizeInitialize();
    }
    ~Service() { NarrixVocalizeTerminate(); }

    // Queues the text and waits until its first samples reach the device; the time from the
    // hand-over to then, or nothing.
    std::optional<Clock::duration> SpeakUntilWritten(const std::u16string& text, Device device) {
        if (device == Device::Capture) {
            NarrixTest::UseCaptureDevice();
        } else {
            setenv("NARRIX_AUDIO", "alsa:null", 1);
            NarrixTest::RecordConfiguredDevice();
        }
        played_before_ = NarrixTest::CountDebugMessages(kPlayEnd);
        const Clock::time_point queued = Clock::now();
        NarrixVocalizeText(reinterpret_cast<const WCHAR*>(text.c_str()));
        if (!NarrixTest::WaitForAudio(
                [](const auto& s) { return !s.empty() && s[0].Has(Kind::Write); }, kSafety)) {
            return std::nullopt;
        }
        return NarrixTest::AudioSessions()[0].First(Kind::Write)->time - queued;
    }

    // Speaks a word and waits until it has been played: the voice is loaded and the worker idle.
    bool Warm() { return SpeakUntilWritten(u"ready", Device::Capture) && StopAndWait(); }

    // Stops the utterance and waits until the worker has left its playback (ALSA's null device
    // may have taken all of it already).
    bool StopAndWait() {
        NarrixVocalizeStop();
        return NarrixTest::WaitForDebugMessage(kPlayEnd, played_before_ + 1, kSafety);
    }

private:
    std::size_t played_before_ = 0;  // playbacks ended before the last text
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

std::u16string ToUTF16(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(std::max(length, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<WCHAR*>(wide.data()), length);
    return wide;
}

// From NarrixVocalizeStop to the moment the device's output is cut. The stop comes at a varying
// point of the player's 10 ms polling period, as a key press would.
void BM_StopToEndOfPlayback(benchmark::State& state) {
    QuietOutput quiet;
    Service& service = TheService();
    const std::u16string text = u"please remember to save your work before you close the window";
    if (!service.Warm()) {
        state.SkipWithError("the service did not start");
        return;
    }
    std::vector<double> latencies;
    unsigned step = 0;
    for (auto _ : state) {
        if (!service.SpeakUntilWritten(text, Device::Capture)) {
            state.SkipWithError("the text did not reach the device");
            break;
        }
        Sleep(20 + (step++ * 7) % 23);
        const Clock::time_point stop = Clock::now();
        const auto cut = service.StopAndWait() ? NarrixTest::AudioSessions()[0].First(Kind::Reset)
                                               : std::nullopt;
        if (!cut) {
            state.SkipWithError("playback was not cut");
            break;
        }
        latencies.push_back(Milliseconds(cut->time - stop));
        state.SetIterationTime(latencies.back() / 1000.0);
    }
    Report(state, latencies);
    state.SetLabel("stop request to the device's cut, voice loaded");
}
BENCHMARK(BM_StopToEndOfPlayback)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// From NarrixVocalizeText to the first samples on the device, the worker idle and its voice
// loaded. Arguments: the device (0 the capture device, 1 ALSA's null device) and the words of
// the text.
void BM_TextToFirstSample(benchmark::State& state) {
    const Device device = state.range(0) == 0 ? Device::Capture : Device::AlsaNull;
    const std::u16string text = ToUTF16(ProseWords(static_cast<std::size_t>(state.range(1))));
    if (text.empty()) {
        state.SkipWithError("the prose corpus is missing");
        return;
    }
    QuietOutput quiet;
    Service& service = TheService();
    if (!service.Warm()) {
        state.SkipWithError("the service did not start");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto written = service.SpeakUntilWritten(text, device);
        if (!written) {
            state.SkipWithError("the text did not reach the device");
            break;
        }
        latencies.push_back(Milliseconds(*written));
        state.SetIterationTime(latencies.back() / 1000.0);
        if (!service.StopAndWait()) {
            state.SkipWithError("playback did not end");
            break;
        }
    }
    unsetenv("NARRIX_AUDIO");
    Report(state, latencies);
    state.SetLabel("queued text to first samples, voice loaded: text stages, synthesis, device");
}
BENCHMARK(BM_TextToFirstSample)
    ->ArgNames({"alsa_null", "words"})
    ->ArgsProduct({{0, 1}, {5, 100, 1000}})
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
