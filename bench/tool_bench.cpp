// narrix-say -o with the default voice, as a user runs it: long texts of real English (the prose
// corpus) with the program's peak memory (resident set), each run a whole process, repeated for
// a median and a spread (the start-up on five words is in startup_bench).
// A text within the desktop program's buffer is one utterance, whose peak is given per sample
// it makes; a longer one is spoken in pieces, so that its peak stays at or below that of a
// full buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "prose_corpus.h"

extern char** environ;

namespace {

const std::string kSay = NARRIX_SAY;

struct Run {
    double seconds;          // wall time
    double cpu_seconds;      // user and system time
    std::size_t peak_bytes;  // resident set
};

// Runs narrix-say -o on the text file, its standard error into a file (the lines the engine
// writes for what it passes over, "$" without a number, would cover the figures); nothing when
// it failed.
std::optional<Run> SpeakIntoWav(const std::string& text_file, const std::string& wav,
                                const std::string& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, text_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv = {const_cast<char*>(kSay.c_str()), const_cast<char*>("-o"),
                               const_cast<char*>(wav.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kSay.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return Run{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               seconds(usage.ru_utime) + seconds(usage.ru_stime),
               static_cast<std::size_t>(usage.ru_maxrss) * 1024};
}

// A text in a file of its own and the WAV file beside it, removed afterwards.
class Files {
public:
    explicit Files(const std::string& text) { std::ofstream(text_, std::ios::binary) << text; }
    ~Files() {
        std::remove(text_.c_str());
        std::remove(wav_.c_str());
        std::remove(errors_.c_str());
    }
    std::optional<Run> Speak() const { return SpeakIntoWav(text_, wav_, errors_); }
    // Why narrix-say failed: the last line of its standard error.
    std::string Failure() const {
        std::ifstream errors(errors_);
        std::string line, last;
        while (std::getline(errors, line)) last = line;
        return "narrix-say failed: " + last;
    }
    std::size_t samples() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(wav_, error);
        return error || size < 44 ? 0 : (size - 44) / 2;
    }
    // The sample rate in the WAV header (0 when there is none).
    double rate() const {
        std::ifstream wav(wav_, std::ios::binary);
        unsigned char field[4] = {};
        wav.seekg(24);
        wav.read(reinterpret_cast<char*>(field), 4);
        return wav ? field[0] | field[1] << 8 | field[2] << 16 | field[3] << 24 : 0;
    }

private:
    const std::string text_ =
        (std::filesystem::temp_directory_path() / ("narrix-bench-" + std::to_string(getpid())))
            .string();
    const std::string wav_ = text_ + ".wav";
    const std::string errors_ = text_ + ".err";
};

// The text and what it becomes: time, the minutes spoken, the peak resident set and, for one
// utterance, that peak over the samples it made.
void ReportLongText(benchmark::State& state, const std::string& text, bool one_utterance) {
    const Files files(text);
    std::optional<Run> run;
    for (auto _ : state) {
        run = files.Speak();
        if (!run) {
            state.SkipWithError(files.Failure().c_str());
            return;
        }
        state.SetIterationTime(run->seconds);
    }
    const std::size_t samples = files.samples();
    state.counters["words"] = static_cast<double>(WordCount(text));
    state.counters["audio_minutes"] = files.rate() > 0 ? static_cast<double>(samples) / files.rate() / 60 : 0;
    state.counters["peak_rss"] =
        benchmark::Counter(static_cast<double>(run->peak_bytes), benchmark::Counter::kDefaults,
                           benchmark::Counter::OneK::kIs1024);
    if (one_utterance && samples > 0) {
        state.counters["peak_bytes_per_sample"] =
            static_cast<double>(run->peak_bytes) / static_cast<double>(samples);
    }
}

// 10,000 words of prose (61,712 UTF-16 units): one utterance of an hour.
void BM_SayTenThousandWords(benchmark::State& state) {
    const std::string text = ProseWords(10000);
    if (text.empty()) {
        state.SkipWithError("the prose corpus is missing");
        return;
    }
    ReportLongText(state, text, true);
    state.SetLabel("whole process: one utterance of an hour, WAV file");
}
BENCHMARK(BM_SayTenThousandWords)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kSecond);

// Whether the line holds a word of apostrophes alone, which the engine refuses as a word it
// cannot say (its words are runs of letters, digits and apostrophes).
bool HoldsAWordOfApostrophes(const std::string& line) {
    std::size_t apostrophes = 0, others = 0;
    for (const char c : line + ' ') {
        if (c == '\'') {
            ++apostrophes;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            ++others;
        } else {
            if (apostrophes > 0 && others == 0) return true;
            apostrophes = others = 0;
        }
    }
    return false;
}

// The whole corpus (about 200,000 words, 1.2 MB) in pieces, without its lines that the engine
// refuses.
void BM_SayTheCorpusInPieces(benchmark::State& state) {
    std::string text;
    for (const std::string& line : ProseLines()) {
        if (!HoldsAWordOfApostrophes(line)) text += line + '\n';
    }
    if (WordCount(text) < 100000) {
        state.SkipWithError("the prose corpus is missing");
        return;
    }
    ReportLongText(state, text, false);
    state.SetLabel("whole process: the corpus in pieces, WAV file");
}
BENCHMARK(BM_SayTheCorpusInPieces)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
