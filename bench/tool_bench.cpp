// narrix-say with the default voice on long texts of real English (the prose corpus), as a user
// runs it, beside the speech programs of the machine (espeak-ng, and flite with its kal16
// voice) on the same texts in the same run: each run a whole process, the programs taking turns,
// repeated for a median with the smallest and the largest beside it. (The start-up on five words
// is in startup_bench.)
//
// first audio: from the spawn to the first sample after the WAV header: narrix-say and espeak-ng
// write into a pipe (narrix-say -o /dev/stdout, espeak-ng --stdout); flite cannot write a WAV
// into a pipe, so its file is watched until it grows past its header.
// peak: the process's peak resident set, writing a WAV file; audio per CPU second: the seconds of
// audio made per second of the process's user and system time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "prose_corpus.h"

namespace {

const std::string kSay = NARRIX_SAY;
const std::string kEspeak = "/usr/bin/espeak-ng";
const std::string kFlite = "/usr/bin/flite";

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Scratch files of this process's, removed afterwards.
class Scratch {
public:
    explicit Scratch(const std::string& text) { std::ofstream(text_, std::ios::binary) << text; }
    ~Scratch() {
        for (const std::string* path : {&text_, &wav_, &errors_}) std::remove(path->c_str());
    }
    const std::string& text() const { return text_; }
    const std::string& wav() const { return wav_; }
    const std::string& errors() const { return errors_; }

private:
    const std::string text_ =
        (std::filesystem::temp_directory_path() / ("narrix-tool-" + std::to_string(getpid())))
            .string();
    const std::string wav_ = text_ + ".wav";
    const std::string errors_ = text_ + ".err";
};

// A speech program: how it speaks a text file into a WAV file, and into standard output (none
// for a program that cannot write a WAV into a pipe).
struct Speaker {
    std::string name;
    std::function<std::vector<std::string>(const Scratch&)> to_file;
    std::function<std::vector<std::string>(const Scratch&)> to_output;  // may be empty
    bool text_on_standard_input;
};

const std::vector<Speaker>& Speakers() {
    static const std::vector<Speaker> speakers = {
        {"narrix",
         [](const Scratch& s) {
             return std::vector<std::string>{kSay, "-o", s.wav()};
         },
         [](const Scratch&) {
             return std::vector<std::string>{kSay, "-o", "/dev/stdout"};
         },
         true},
        {"espeak",
         [](const Scratch& s) {
             return std::vector<std::string>{kEspeak, "-f", s.text(), "-w", s.wav()};
         },
         [](const Scratch& s) {
             return std::vector<std::string>{kEspeak, "-f", s.text(), "--stdout"};
         },
         false},
        {"flite_kal16",
         [](const Scratch& s) {
             return std::vector<std::string>{kFlite,   "-voice", "kal16", "-f",
                                             s.text(), "-o",     s.wav()};
         },
         nullptr, false},
    };
    return speakers;
}

// Spawns the program with standard input from `input`, standard output into `output` (a pipe's
// end, or /dev/null when -1) and standard error into a file; its process id, or -1.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& input, int output,
            const std::string& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits for the process; its usage, or nothing when it did not exit with status 0.
std::optional<rusage> Reap(pid_t pid) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return usage;
}

// The time from the spawn to the first sample after the header, after which the program is
// ended; nothing when it made none.
std::optional<double> FirstAudio(const Speaker& speaker, const Scratch& scratch) {
    const std::string input = speaker.text_on_standard_input ? scratch.text() : "/dev/null";
    std::optional<double> first;
    pid_t pid = -1;
    if (speaker.to_output) {
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
        const Clock::time_point spawned = Clock::now();
        pid = Spawn(speaker.to_output(scratch), input, pipe_ends[1], scratch.errors());
        close(pipe_ends[1]);
        std::size_t seen = 0;
        char buffer[65536];
        for (ssize_t got; !first && (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
            seen += static_cast<std::size_t>(got);
            if (seen > 44) first = Milliseconds(Clock::now() - spawned);
        }
        close(pipe_ends[0]);
    } else {
        std::remove(scratch.wav().c_str());
        const Clock::time_point spawned = Clock::now();
        pid = Spawn(speaker.to_file(scratch), input, -1, scratch.errors());
        for (int status = 0; pid >= 0 && !first && waitpid(pid, &status, WNOHANG) == 0;) {
            struct stat file {};
            if (stat(scratch.wav().c_str(), &file) == 0 && file.st_size > 44) {
                first = Milliseconds(Clock::now() - spawned);
            }
            if (!first) usleep(100);
        }
    }
    if (pid >= 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return first;
}

struct FileRun {
    double wall_ms, cpu_ms, peak_bytes, audio_seconds;
};

// The program speaking the text into a WAV file.
std::optional<FileRun> IntoFile(const Speaker& speaker, const Scratch& scratch) {
    const std::string input = speaker.text_on_standard_input ? scratch.text() : "/dev/null";
    const Clock::time_point spawned = Clock::now();
    const pid_t pid = Spawn(speaker.to_file(scratch), input, -1, scratch.errors());
    const std::optional<rusage> usage = pid < 0 ? std::nullopt : Reap(pid);
    if (!usage) return std::nullopt;
    const double wall = Milliseconds(Clock::now() - spawned);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    // The header's rate, and the samples after it.
    std::ifstream wav(scratch.wav(), std::ios::binary);
    unsigned char field[4] = {};
    wav.seekg(24);
    wav.read(reinterpret_cast<char*>(field), 4);
    const double rate = field[0] | field[1] << 8 | field[2] << 16 | field[3] << 24;
    std::error_code error;
    const auto size = std::filesystem::file_size(scratch.wav(), error);
    if (error || rate <= 0 || size < 44) return std::nullopt;
    return FileRun{wall, ms(usage->ru_utime) + ms(usage->ru_stime),
                   static_cast<double>(usage->ru_maxrss) * 1024,
                   static_cast<double>(size - 44) / 2 / rate};
}

void ReportMs(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
    const Spread spread = SpreadOf(values);
    state.counters[name + "_median_ms"] = spread.median;
    state.counters[name + "_min_ms"] = spread.min;
    state.counters[name + "_max_ms"] = spread.max;
}

void ReportBytes(benchmark::State& state, const std::string& name,
                 const std::vector<double>& values) {
    const Spread spread = SpreadOf(values);
    for (const auto& [suffix, value] :
         {std::pair{"_median", spread.median}, std::pair{"_max", spread.max}}) {
        state.counters[name + suffix] = benchmark::Counter(value, benchmark::Counter::kDefaults,
                                                           benchmark::Counter::OneK::kIs1024);
    }
}

// The corpus's lines that narrix-say can say whole: without a word of apostrophes alone, which
// the engine refuses (its words are runs of letters, digits and apostrophes).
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

// The first `words` words of the corpus's speakable lines; empty when it holds fewer.
std::string SpeakableWords(std::size_t words) {
    std::string text;
    std::size_t count = 0;
    for (const std::string& line : ProseLines()) {
        if (HoldsAWordOfApostrophes(line)) continue;
        text += line + '\n';
        count += WordCount(line);
        if (count >= words) break;
    }
    if (count < words) return {};
    // Cut back to the word itself.
    std::size_t seen = 0;
    bool in_word = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const bool space = text[k] == ' ' || text[k] == '\n' || text[k] == '\t' || text[k] == '\r';
        if (in_word && space && ++seen == words) return text.substr(0, k);
        in_word = !space;
    }
    return text;
}

// The first audio of a text of the given words, each program in turn; the ratio of narrix-say's
// median to each peer's.
void BM_FirstAudio(benchmark::State& state) {
    const std::string text = SpeakableWords(static_cast<std::size_t>(state.range(0)));
    if (text.empty()) {
        state.SkipWithError("the prose corpus is missing");
        return;
    }
    const Scratch scratch(text);
    std::map<std::string, std::vector<double>> firsts;
    for (const Speaker& speaker : Speakers()) FirstAudio(speaker, scratch);  // warm-up
    for (auto _ : state) {
        for (const Speaker& speaker : Speakers()) {
            const std::optional<double> first = FirstAudio(speaker, scratch);
            if (!first) {
                state.SkipWithError(
                    (speaker.name + " failed: " + LastLineOf(scratch.errors())).c_str());
                return;
            }
            firsts[speaker.name].push_back(*first);
        }
        state.SetIterationTime(firsts["narrix"].back() / 1000);
    }
    for (const auto& [name, values] : firsts) ReportMs(state, name + "_first_audio", values);
    const double narrix = SpreadOf(firsts["narrix"]).median;
    for (const char* peer : {"espeak", "flite_kal16"}) {
        state.counters[std::string("narrix_over_") + peer] = narrix / SpreadOf(firsts[peer]).median;
    }
    state.SetLabel(
        "spawn to first sample: narrix-say and espeak-ng into a pipe, flite into a file");
}
BENCHMARK(BM_FirstAudio)
    ->ArgName("words")
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// Each program speaking the text into a WAV file, in turn: its peak resident set, its wall time
// and its audio per CPU second; past 10,000 words narrix-say alone (the others take minutes).
void BM_IntoAFile(benchmark::State& state) {
    const std::string text = SpeakableWords(static_cast<std::size_t>(state.range(0)));
    if (text.empty()) {
        state.SkipWithError("the prose corpus is missing");
        return;
    }
    const Scratch scratch(text);
    std::map<std::string, std::vector<double>> peaks, walls, rates;
    for (auto _ : state) {
        for (const Speaker& speaker : Speakers()) {
            if (state.range(0) > 10000 && speaker.name != "narrix") continue;
            const std::optional<FileRun> run = IntoFile(speaker, scratch);
            if (!run) {
                state.SkipWithError(
                    (speaker.name + " failed: " + LastLineOf(scratch.errors())).c_str());
                return;
            }
            peaks[speaker.name].push_back(run->peak_bytes);
            walls[speaker.name].push_back(run->wall_ms);
            rates[speaker.name].push_back(run->audio_seconds / (run->cpu_ms / 1000));
        }
        state.SetIterationTime(walls["narrix"].back() / 1000);
    }
    for (const auto& [name, values] : peaks) {
        ReportBytes(state, name + "_peak", values);
        ReportMs(state, name + "_wall", walls[name]);
        state.counters[name + "_audio_per_cpu_second"] = SpreadOf(rates[name]).median;
    }
    state.counters["words"] = static_cast<double>(WordCount(text));
    state.SetLabel("whole process into a WAV file: peak resident set, wall, audio per CPU second");
}
BENCHMARK(BM_IntoAFile)
    ->ArgName("words")
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// narrix-say alone on the whole corpus (about 200,000 words, 1.2 MB) of speakable lines: its peak
// against the length.
void BM_SayTheCorpus(benchmark::State& state) {
    const std::string text = SpeakableWords(190000);
    if (text.empty()) {
        state.SkipWithError("the prose corpus is missing");
        return;
    }
    const Scratch scratch(text);
    std::vector<double> peaks, walls;
    for (auto _ : state) {
        const std::optional<FileRun> run = IntoFile(Speakers()[0], scratch);
        if (!run) {
            state.SkipWithError(("narrix-say failed: " + LastLineOf(scratch.errors())).c_str());
            return;
        }
        peaks.push_back(run->peak_bytes);
        walls.push_back(run->wall_ms);
        state.SetIterationTime(run->wall_ms / 1000);
        state.counters["audio_minutes"] = run->audio_seconds / 60;
    }
    ReportBytes(state, "narrix_peak", peaks);
    ReportMs(state, "narrix_wall", walls);
    state.counters["words"] = static_cast<double>(WordCount(text));
    state.SetLabel("whole process, 190,000 words into a WAV file");
}
BENCHMARK(BM_SayTheCorpus)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
