// The layer's own costs where they grow with the input: reading every path of a large file drop
// one by one (as the controller does), and loading a registry file of many values.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

std::vector<std::u16string> DropPaths(int count) {
    std::vector<std::u16string> paths;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        paths.push_back(u"C:\\Users\\reader\\Documents\\Reports\\report-" +
                        std::u16string(number.begin(), number.end()) + u".txt");
    }
    return paths;
}

// The count, then each path into a buffer of MAX_PATH units.
void BM_DropQueryEveryPath(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!NarrixTest::PutClipboardData({{CF_HDROP, NarrixTest::FileDrop(DropPaths(count))}})) {
        state.SkipWithError("the clipboard is busy");
        return;
    }
    OpenClipboard(nullptr);
    const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    WCHAR path[260];
    for (auto _ : state) {
        const UINT paths = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < paths; ++i) {
            benchmark::DoNotOptimize(DragQueryFileW(drop, i, path, 260));
        }
    }
    CloseClipboard();
    state.counters["paths"] = count;
    state.SetLabel("the count, then every path of the drop");
}
BENCHMARK(BM_DropQueryEveryPath)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A registry file of one key with that many DWORD values, loaded at the first registry call.
void BM_RegistryLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder != nullptr && *folder ? folder : "/tmp") +
                             "/narrix-bench-registry-" + std::to_string(getpid());
    {
        std::ofstream file(path, std::ios::binary);
        file << "narrix-registry 1\n[\"Software\\\\Narrix\"]\n";
        for (int i = 0; i < count; ++i) {
            file << "\"Value " << i << "\" = REG_DWORD 0x0000002A\n";
        }
    }
    for (auto _ : state) {
        NarrixTest::UseRegistryFile(path);
        benchmark::DoNotOptimize(NarrixTest::RegistryKeyExists(u"Software\\Narrix"));
    }
    unlink(path.c_str());
    state.counters["values"] = count;
    state.SetLabel("the registry file read and parsed whole");
}
BENCHMARK(BM_RegistryLoad)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
