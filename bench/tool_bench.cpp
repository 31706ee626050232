// narrix-say -o on long texts with the default voice: time and the program's peak memory
// (resident set). A text within the desktop program's buffer is one utterance; a longer one is
// spoken in pieces, so that its peak stays at or below that of a full buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kSay = NARRIX_SAY;

// Paragraphs of everyday sentences, as many as make `size` bytes.
std::string Prose(std::size_t size) {
    const char* sentences[] = {
        "The bus stops right outside the post office.",
        "Can you help me carry these boxes upstairs?",
        "Please turn off the lights when you leave the room.",
        "We are having fish and rice for dinner tonight.",
        "My sister works at the hospital near the river.",
        "It rained all morning, so the match started late.",
    };
    std::string text;
    for (std::size_t k = 0; text.size() < size; ++k) {
        text += sentences[(k * 7 + k / 6) % 6];
        text += k % 5 == 4 ? "\n\n" : " ";
    }
    text.resize(size);
    return text;
}

// Runs narrix-say -o on the text file; its peak resident set in bytes, or 0 when it failed.
std::size_t SpeakIntoWav(const std::string& text_file, const std::string& wav) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, text_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(kSay.c_str()), const_cast<char*>("-o"),
                               const_cast<char*>(wav.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kSay.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return 0;
    }
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

void BM_SayIntoWav(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string text_file = (folder / ("narrix-bench-" + std::to_string(getpid()))).string();
    const std::string wav = text_file + ".wav";
    std::ofstream(text_file, std::ios::binary) << Prose(size);
    std::size_t peak = 0;
    for (auto _ : state) {
        peak = SpeakIntoWav(text_file, wav);
        if (peak == 0) {
            state.SkipWithError("narrix-say failed");
            break;
        }
    }
    const double seconds_spoken =
        static_cast<double>(std::filesystem::file_size(wav) - 44) / 2 / 22050;
    std::remove(text_file.c_str());
    std::remove(wav.c_str());
    state.counters["text_bytes"] = static_cast<double>(size);
    state.counters["audio_minutes"] = seconds_spoken / 60;
    state.counters["peak_rss"] = benchmark::Counter(
        static_cast<double>(peak), benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}
// A full buffer of 65,535 units, and a text of 1 MB.
BENCHMARK(BM_SayIntoWav)->Arg(65535)->Arg(1 << 20)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
