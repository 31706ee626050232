// Speed of the engine's stages. Progress lines the engine writes are discarded while measuring.
#include <benchmark/benchmark.h>

#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "TavixVocalize.h"

namespace {

const std::string kModels = NARRIX_TEST_MODELS;

// Sends std::cout to nothing for the life of the object.
class QuietOutput {
public:
    QuietOutput() : old_(std::cout.rdbuf(nullptr)) {}
    ~QuietOutput() { std::cout.rdbuf(old_); }

private:
    std::streambuf* old_;
};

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

}  // namespace

BENCHMARK_MAIN();
