// Speed of the engine's stages. Progress lines the engine writes are discarded while measuring.
#include <benchmark/benchmark.h>

#include <iostream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "QuietOutput.h"
#include "TavixVocalize.h"
#include "allocation_counter.h"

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
}
BENCHMARK(BM_LoadJSON)->Unit(benchmark::kMicrosecond);

// The default voice says a sentence of about ten seconds ("When the meeting ends, please
// remember to save your work ... this evening."). rtf: synthesis time over audio time.
void BM_DefaultVoiceTenSeconds(benchmark::State& state) {
    const std::string phonemes =
        "wˈɛn ðə mˈitɪŋ ˈɛndz plˈiz ɹɪmˈɛmbəɹ tˈu sˈeɪv jˈɔɹ wˈəɹk bɪfˈɔɹ jˈu klˈoʊs ðə wˈɪndoʊ "
        "ənd θˈæŋk jˈu vˈɛɹi mˈʌtʃ fˈɔɹ jˈɔɹ pˈeɪʃəns wˈaɪl wˈi tʃˈɛk ðə nˈu sˈɛtɪŋz ˈɑn ðə "
        "sˈɛkənd flˈɔɹ ˈʌv ðə ˈoʊld lˈaɪbɹɛɹˌi ðˈɪs ˈivnɪŋ";
    TavixVocalizeVoiceConfiguration voice;
    TavixVocalizeONNX onnx;
    std::vector<int64_t> ids;
    if (!TavixVocalizeLoadJSON(kDefaultVoice + ".json", voice) ||
        !TavixVocalizePhonemesToIDs(voice, phonemes, ids) || !TavixVocalizeInitializeONNX(onnx) ||
        !TavixVocalizeLoadModelONNX(onnx, kDefaultVoice)) {
        state.SkipWithError("cannot load the default voice");
        TavixVocalizeTerminateONNX(onnx);
        return;
    }
    std::vector<float> samples;
    QuietOutput quiet;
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
    state.counters["rtf"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    TavixVocalizeTerminateONNX(onnx);
}
BENCHMARK(BM_DefaultVoiceTenSeconds)->Unit(benchmark::kMillisecond);

// The general dictionary: load time, and the heap bytes the loaded dictionary holds (the usable
// size of its live allocations, counted by the replaced operator new) and needed at most while
// loading.
void BM_LoadGeneralDictionary(benchmark::State& state) {
    const std::string path = kProgramDir + "/cmudict.dict";
    QuietOutput quiet;
    std::size_t held = 0, peak = 0, entries = 0;
    {
        TavixPronunciationDictionary dictionary;
        const std::size_t before = LiveHeapBytes();
        ResetPeakHeapBytes();
        if (!TavixVocalizeLoadPronunciations(path, dictionary)) {
            state.SkipWithError("cannot load the general dictionary");
            return;
        }
        held = LiveHeapBytes() - before;
        peak = PeakHeapBytes() - before;
        entries = dictionary.entries.size();
    }
    for (auto _ : state) {
        TavixPronunciationDictionary dictionary;
        if (!TavixVocalizeLoadPronunciations(path, dictionary)) {
            state.SkipWithError("cannot load the general dictionary");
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
}
BENCHMARK(BM_LoadGeneralDictionary)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->DisplayAggregatesOnly(true);

// A long English text with numbers, money and percentages, through normalization, phoneme
// conversion and phoneme IDs with the real dictionaries and a voice map like a real voice's.
std::string LongEnglishText() {
    const std::string paragraph =
        "On the morning of the 3rd of May, the library opened its doors at 9 and welcomed 1,250 "
        "visitors. A new reading aid named Narrix helped people listen to articles, letters and "
        "long reports while they worked. It cost $12.50 per month, and 85% of the readers who "
        "tried it said they would keep using it. The engine looks up every word in two "
        "dictionaries, spells the words it cannot find, and turns numbers such as 3.14 or 2,048 "
        "into plain English. When a sentence ends, the voice pauses briefly before it continues "
        "with the next one, so that the listener can follow the meaning without strain. Teachers "
        "used it to prepare their lessons, students used it to review their notes, and a few "
        "engineers used it to read the logs of their servers aloud during the night shift.\n";
    std::string text;
    for (int k = 0; k < 50; ++k) text += paragraph;
    return text;
}

void BM_TextToIds(benchmark::State& state) {
    QuietOutput quiet;
    TavixPronunciationSystem pronunciations;
    TavixVocalizeVoiceConfiguration voice;
    if (!TavixVocalizeLoadPronunciationSystem(kProgramDir + "/TavixPronunciations.dict",
                                              kProgramDir + "/cmudict.dict", pronunciations) ||
        !TavixVocalizeLoadJSON(kModels + "/echo.onnx.json", voice)) {
        state.SkipWithError("cannot load the dictionaries or the voice configuration");
        return;
    }
    const std::string text = LongEnglishText();
    std::istringstream words_in(text);
    const auto words = std::distance(std::istream_iterator<std::string>(words_in),
                                     std::istream_iterator<std::string>());
    std::string normalized, phonemes;
    std::vector<int64_t> ids;
    for (auto _ : state) {
        if (!TavixVocalizePreprocess(text, normalized) ||
            !TavixVocalizeTextToPhonemes(pronunciations, normalized, phonemes) ||
            !TavixVocalizePhonemesToIDs(voice, phonemes, ids)) {
            state.SkipWithError("the text did not convert");
            break;
        }
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["words"] = static_cast<double>(words);
    state.counters["words_per_second"] =
        benchmark::Counter(static_cast<double>(words) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextToIds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
