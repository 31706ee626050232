// Speed of the engine's stages on real English (the prose corpus) with the default voice.
// Progress lines the engine writes are discarded while measuring.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "QuietOutput.h"
#include "TavixVocalize.h"
#include "allocation_counter.h"
#include "prose_corpus.h"

namespace {

const std::string kModels = NARRIX_TEST_MODELS;
const std::string kProgramDir = NARRIX_PROGRAM_DIR;
const std::string kDefaultVoice = std::string(NARRIX_VOICE_DIR) + "/en_US-hfc_male-medium.onnx";

void BM_SynthesizeIdsEcho1000(benchmark::State& state) {
    TavixVocalizeONNX onnx;
    if (!TavixVocalizeInitializeONNX(onnx) ||
        !TavixVocalizeLoadModelONNX(onnx, kModels + "/echo.onnx")) {
        state.SkipWithError("cannot load the echo model");
        return;
    }
    std::vector<int64_t> ids(1000);
    std::iota(ids.begin(), ids.end(), 0);
    std::vector<float> samples;
    QuietOutput quiet;
    for (auto _ : state) {
        if (!TavixVocalizeSynthesizeIdsONNX(onnx, ids, 0.667f, 1.0f, 0.8f, samples)) {
            state.SkipWithError("synthesis failed");
            break;
        }
        benchmark::DoNotOptimize(samples.data());
    }
    TavixVocalizeTerminateONNX(onnx);
    state.SetLabel("one inference of the echo model on 1,000 IDs, session loaded");
}
BENCHMARK(BM_SynthesizeIdsEcho1000)->Unit(benchmark::kMicrosecond);

// A voice configuration laid out like a real voice's, with a phoneme map of 142 symbols.
void BM_LoadJSON(benchmark::State& state) {
    const std::string path = kModels + "/echo.onnx.json";
    for (auto _ : state) {
        TavixVocalizeVoiceConfiguration configuration;
        if (!TavixVocalizeLoadJSON(path, configuration)) {
            state.SkipWithError("cannot load the voice configuration");
            break;
        }
        benchmark::DoNotOptimize(configuration.phoneme_id_map.size());
    }
    state.SetLabel("the voice configuration file read and parsed");
}
BENCHMARK(BM_LoadJSON)->Unit(benchmark::kMicrosecond);

// The default voice's real-time factor over the whole path, from text to samples: the first
// words of the prose corpus (25 are about ten seconds of speech) through TavixVocalize, at a
// speech rate in percent of the voice's own (as the desktop program's rate setting gives it).
// rtf: synthesis time over audio time, as a plain number in the label (counters are shown with
// SI prefixes); words_per_minute: the pace of the audio.
void BM_DefaultVoiceFromText(benchmark::State& state) {
    const std::size_t words = static_cast<std::size_t>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    const std::string text = ProseWords(words);
    QuietOutput quiet;
    TavixVocalizer vocalizer;
    if (text.empty() || !TavixVocalizerInitialize(vocalizer, kDefaultVoice, kDefaultVoice + ".json",
                                                  kProgramDir + "/TavixPronunciations.dict",
                                                  kProgramDir + "/cmudict.dict")) {
        state.SkipWithError("cannot load the default voice or the prose corpus");
        return;
    }
    vocalizer.configuration.length_scale =
        TavixVocalizeLengthScaleForRate(vocalizer.configuration.length_scale, rate);
    std::vector<float> samples;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!TavixVocalize(vocalizer, text, samples)) {
            state.SkipWithError("the text was not spoken");
            break;
        }
        benchmark::DoNotOptimize(samples.data());
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double seconds =
        static_cast<double>(samples.size()) / vocalizer.configuration.sample_rate;
    state.counters["audio_seconds"] = seconds;
    if (seconds > 0) state.counters["words_per_minute"] = static_cast<double>(words) * 60 / seconds;
    if (seconds > 0 && state.iterations() > 0) {
        char rtf[96];
        std::snprintf(rtf, sizeof rtf, "rtf %.6f, text to samples, voice loaded, at %d %% rate",
                      elapsed / static_cast<double>(state.iterations()) / seconds, rate);
        state.SetLabel(rtf);
    }
    TavixVocalizerTerminate(vocalizer);
}
BENCHMARK(BM_DefaultVoiceFromText)
    ->ArgNames({"words", "rate"})
    ->Args({25, 100})
    ->Args({1000, 60})
    ->Args({1000, 100})
    ->Args({1000, 175})
    ->Unit(benchmark::kMillisecond);

// The default voice's graph alone, from the IDs of 1,000 words of prose to samples, beside the
// same voice with the waveform loop of the voice before it (previous-join.onnx): seconds of
// audio made per second of the process's CPU time (audio_per_cpu_second).
void BM_DefaultVoiceGraph(benchmark::State& state, const std::string& model) {
    QuietOutput quiet;
    TavixVocalizer vocalizer;
    TavixVocalizeONNX onnx;
    std::string normalized, phonemes;
    std::vector<int64_t> ids;
    const bool ready =
        TavixVocalizeLoadJSON(kDefaultVoice + ".json", vocalizer.configuration) &&
        TavixVocalizeLoadPronunciationSystem(kProgramDir + "/TavixPronunciations.dict",
                                             kProgramDir + "/cmudict.dict",
                                             vocalizer.pronunciations) &&
        TavixVocalizePreprocess(ProseWords(1000), normalized) &&
        TavixVocalizeTextToPhonemes(vocalizer.pronunciations, normalized, phonemes) &&
        TavixVocalizePhonemesToIDs(vocalizer.configuration, phonemes, ids) &&
        TavixVocalizeInitializeONNX(onnx) && TavixVocalizeLoadModelONNX(onnx, model);
    if (!ready) {
        state.SkipWithError("cannot load the voice, its dictionaries or the prose corpus");
        TavixVocalizeTerminateONNX(onnx);
        return;
    }
    const auto& voice = vocalizer.configuration;
    std::vector<float> samples;
    for (auto _ : state) {
        if (!TavixVocalizeSynthesizeIdsONNX(onnx, ids, voice.noise_scale, voice.length_scale,
                                            voice.noise_w, samples)) {
            state.SkipWithError("synthesis failed");
            break;
        }
        benchmark::DoNotOptimize(samples.data());
    }
    const double seconds = static_cast<double>(samples.size()) / voice.sample_rate;
    state.counters["audio_seconds"] = seconds;
    state.counters["audio_per_cpu_second"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("the graph alone: warm, session loaded, IDs made beforehand (narrix-say whole: "
                   "tool_bench)");
    TavixVocalizeTerminateONNX(onnx);
}
BENCHMARK_CAPTURE(BM_DefaultVoiceGraph, new_graph, kDefaultVoice)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultVoiceGraph, previous_waveform_loop, std::string(NARRIX_PREVIOUS_JOIN))
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// A dictionary of the program's folder: load time, and the heap bytes the loaded dictionary
// holds (the usable size of its live allocations, counted by the replaced operator new) and
// needed at most while loading.
void BM_LoadDictionary(benchmark::State& state, const std::string& file) {
    const std::string path = kProgramDir + "/" + file;
    const std::string failure = "cannot load " + file;
    QuietOutput quiet;
    std::size_t held = 0, peak = 0, entries = 0;
    {
        TavixPronunciationDictionary dictionary;
        const std::size_t before = LiveHeapBytes();
        ResetPeakHeapBytes();
        if (!TavixVocalizeLoadPronunciations(path, dictionary)) {
            state.SkipWithError(failure.c_str());
            return;
        }
        held = LiveHeapBytes() - before;
        peak = PeakHeapBytes() - before;
        entries = dictionary.entries.size();
    }
    for (auto _ : state) {
        TavixPronunciationDictionary dictionary;
        if (!TavixVocalizeLoadPronunciations(path, dictionary)) {
            state.SkipWithError(failure.c_str());
            break;
        }
        benchmark::DoNotOptimize(dictionary.entries.size());
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["bytes_held"] =
        benchmark::Counter(static_cast<double>(held), benchmark::Counter::kDefaults,
                           benchmark::Counter::OneK::kIs1024);
    state.counters["peak_bytes_loading"] =
        benchmark::Counter(static_cast<double>(peak), benchmark::Counter::kDefaults,
                           benchmark::Counter::OneK::kIs1024);
    state.SetLabel("loads again in this process, its heap warm (a fresh process: startup_bench)");
}
BENCHMARK_CAPTURE(BM_LoadDictionary, own, std::string("TavixPronunciations.dict"))
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_LoadDictionary, general, std::string("cmudict.dict"))
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->DisplayAggregatesOnly(true);

// Normalization, phoneme conversion and phoneme IDs with the real dictionaries and the default
// voice's phoneme map, on the prose corpus: its lines one text each (texts of a sentence or
// two, as a copy often is), or joined into texts of the desktop program's whole buffer (65,535
// units). Lines the engine refuses (a lone apostrophe is no word it can say) are left out.
void BM_TextToIds(benchmark::State& state) {
    const bool whole_buffers = state.range(0) != 0;
    QuietOutput quiet;
    // The lines the stages write for what they pass over ("$" without a number) cost time too;
    // they go to nothing.
    struct QuietErrors {
        std::streambuf* old = std::cerr.rdbuf(nullptr);
        ~QuietErrors() { std::cerr.rdbuf(old); }
    } quiet_errors;
    TavixPronunciationSystem pronunciations;
    TavixVocalizeVoiceConfiguration voice;
    std::vector<std::string> texts;
    std::size_t words = 0, left_out = 0;
    if (TavixVocalizeLoadPronunciationSystem(kProgramDir + "/TavixPronunciations.dict",
                                             kProgramDir + "/cmudict.dict", pronunciations) &&
        TavixVocalizeLoadJSON(kDefaultVoice + ".json", voice)) {
        std::string normalized, phonemes;
        std::vector<int64_t> ids;
        for (const std::string& line : ProseLines()) {
            if (!TavixVocalizePreprocess(line, normalized) ||
                !TavixVocalizeTextToPhonemes(pronunciations, normalized, phonemes) ||
                !TavixVocalizePhonemesToIDs(voice, phonemes, ids)) {
                ++left_out;
                continue;
            }
            words += WordCount(line);
            if (whole_buffers && !texts.empty() && texts.back().size() + line.size() < 65535) {
                texts.back() += '\n' + line;
            } else {
                texts.push_back(line);
            }
        }
    }
    if (words < 100000) {
        state.SkipWithError("cannot load the dictionaries, the voice or 100,000 words of prose");
        return;
    }
    std::string normalized, phonemes;
    std::vector<int64_t> ids;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            if (!TavixVocalizePreprocess(text, normalized) ||
                !TavixVocalizeTextToPhonemes(pronunciations, normalized, phonemes) ||
                !TavixVocalizePhonemesToIDs(voice, phonemes, ids)) {
                state.SkipWithError("the text did not convert");
                return;
            }
            benchmark::DoNotOptimize(ids.data());
        }
    }
    state.counters["texts"] = static_cast<double>(texts.size());
    state.counters["words"] = static_cast<double>(words);
    state.counters["lines_left_out"] = static_cast<double>(left_out);
    state.counters["words_per_second"] =
        benchmark::Counter(static_cast<double>(words) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.SetLabel("normalization, phonemes and IDs of the corpus, no synthesis");
}
BENCHMARK(BM_TextToIds)->ArgName("whole_buffers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
