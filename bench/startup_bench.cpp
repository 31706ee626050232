// What a start costs, each figure from a fresh process, as a user meets it: the runtime's
// once-per-process set-up, a heap nothing has warmed and the program's own exit are all in it;
// and what the desktop program holds once started.
// Every figure is the median of its runs with the smallest and the largest beside it. Before
// each benchmark's first (uncounted) run the program folder's files are dropped from the file
// cache, so that the peaks count them as the kernel maps them after reading them from disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "prose_corpus.h"

namespace {

const std::string kSay = NARRIX_SAY;
const std::string kProgramDir = NARRIX_PROGRAM_DIR;
const std::string kDictionaryProbe = NARRIX_DICTIONARY_PROBE;
const std::string kFirstSampleProbe = NARRIX_FIRST_SAMPLE_PROBE;
const std::string kSpeakThenIdleProbe = NARRIX_SPEAK_THEN_IDLE_PROBE;

// A scratch file of this process's, removed afterwards.
class Scratch {
public:
    explicit Scratch(const std::string& suffix, const std::string& content = {})
        : path_((std::filesystem::temp_directory_path() /
                 ("narrix-startup-" + std::to_string(getpid()) + suffix))
                    .string()) {
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~Scratch() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Every file of the program folder a start reads.
void DropProgramFolderFromFileCache() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kProgramDir)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    DropFromFileCache(files);
}

void ReportSpread(benchmark::State& state, const std::string& name, std::vector<double> values) {
    const Spread spread = SpreadOf(std::move(values));
    state.counters[name + "_median_ms"] = spread.median;
    state.counters[name + "_min_ms"] = spread.min;
    state.counters[name + "_max_ms"] = spread.max;
}

void ReportPeak(benchmark::State& state, std::vector<double> peaks) {
    const Spread spread = SpreadOf(std::move(peaks));
    for (const auto& [name, value] :
         {std::pair{"peak_rss_median", spread.median}, std::pair{"peak_rss_max", spread.max}}) {
        state.counters[name] = benchmark::Counter(value, benchmark::Counter::kDefaults,
                                                  benchmark::Counter::OneK::kIs1024);
    }
}

// narrix-say -o on the corpus's first five words, from the spawn to the end of the process: the
// program and the runtime's library loaded, the runtime's environment, the voice's session, both
// dictionaries, the synthesis, the WAV file, the exit; beside it, in turns in the same run, flite
// with its kal16 voice and espeak-ng on the same text into a WAV file, and the ratio of the
// walls pair by pair. The peak is given twice: from the first run, with the program folder's
// files in the file cache as the build left them (narrix-say's first), and from the counted
// runs, after the folder was dropped from the cache and read back from disk.
void BM_SayFiveWords(benchmark::State& state) {
    // Each program replaces its own file of the run before, as a user who says a text again
    // meets it: a file another program has just written, and the system is writing out, would
    // make the next one's figure wait for that.
    const Scratch text(".txt", ProseWords(5)), say_wav("-say.wav"), flite_wav("-flite.wav"),
        espeak_wav("-espeak.wav"), errors(".err");
    const std::vector<std::vector<std::string>> commands = {
        {kSay, "-o", say_wav.path()},
        {"/usr/bin/flite", "-voice", "kal16", "-f", text.path(), "-o", flite_wav.path()},
        {"/usr/bin/espeak-ng", "-f", text.path(), "-w", espeak_wav.path()},
    };
    const auto run = [&](std::size_t k) {
        return RunFreshProcess(commands[k], errors.path(), k == 0 ? text.path() : "/dev/null");
    };
    const auto as_built = run(0);
    DropProgramFolderFromFileCache();
    if (!as_built || !run(0) || !run(1) || !run(2)) {
        state.SkipWithError(("a program failed: " + LastLineOf(errors.path())).c_str());
        return;
    }
    std::vector<double> wall, cpu, peak, flite, espeak, over_flite, over_espeak;
    for (auto _ : state) {
        const auto say = run(0), kal16 = run(1), espeak_ng = run(2);
        if (!say || !kal16 || !espeak_ng) {
            state.SkipWithError(("a program failed: " + LastLineOf(errors.path())).c_str());
            return;
        }
        wall.push_back(say->wall_ms);
        cpu.push_back(say->cpu_ms);
        peak.push_back(static_cast<double>(say->peak_bytes));
        flite.push_back(kal16->wall_ms);
        espeak.push_back(espeak_ng->wall_ms);
        over_flite.push_back(say->wall_ms / kal16->wall_ms);
        over_espeak.push_back(say->wall_ms / espeak_ng->wall_ms);
        state.SetIterationTime(say->wall_ms / 1000);
    }
    ReportSpread(state, "wall", wall);
    state.counters["cpu_median_ms"] = SpreadOf(cpu).median;
    ReportPeak(state, peak);
    state.counters["peak_rss_cache_as_built"] =
        benchmark::Counter(static_cast<double>(as_built->peak_bytes), benchmark::Counter::kDefaults,
                           benchmark::Counter::OneK::kIs1024);
    state.counters["flite_kal16_wall_median_ms"] = SpreadOf(flite).median;
    state.counters["espeak_wall_median_ms"] = SpreadOf(espeak).median;
    state.counters["wall_over_flite_kal16_median"] = SpreadOf(over_flite).median;
    state.counters["wall_over_espeak_median"] = SpreadOf(over_espeak).median;
    state.SetLabel("whole process: runtime start, voice session, dictionaries, speech, WAV, exit");
}
BENCHMARK(BM_SayFiveWords)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// One dictionary of the program folder loaded in a fresh process: the load's own time, as the
// engine's start pays it (reading the file, making its entries, putting them in order), and the
// whole process's.
void BM_LoadDictionary(benchmark::State& state, const std::string& name) {
    const Scratch errors(".err");
    const std::vector<std::string> probe = {kDictionaryProbe, kProgramDir + "/" + name};
    DropProgramFolderFromFileCache();
    if (!RunFreshProcess(probe, errors.path())) {
        state.SkipWithError(("cannot load " + name).c_str());
        return;
    }
    std::vector<double> load, process;
    double entries = 0;
    for (auto _ : state) {
        const auto run = RunFreshProcess(probe, errors.path());
        double milliseconds = 0;
        if (!run || std::sscanf(run->out.c_str(), "%lf %lf", &milliseconds, &entries) != 2) {
            state.SkipWithError(("cannot load " + name).c_str());
            return;
        }
        load.push_back(milliseconds);
        process.push_back(run->wall_ms);
        state.SetIterationTime(milliseconds / 1000);
    }
    ReportSpread(state, "load", load);
    state.counters["process_median_ms"] = SpreadOf(process).median;
    state.counters["entries"] = entries;
    state.SetLabel("the load in a fresh process: file read, entries, order");
}
BENCHMARK_CAPTURE(BM_LoadDictionary, general, std::string("cmudict.dict"))
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadDictionary, own, std::string("TavixPronunciations.dict"))
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The first text of a fresh process to its first samples on the device: from the spawn, through
// the program's start, the speech service's and the engine's (runtime, voice session,
// dictionaries), to the text's synthesis and the samples handed to the device. Arguments: the
// device (0 the layer's capture device, 1 ALSA's null device) and the words of the text.
void BM_ColdTextToFirstSample(benchmark::State& state) {
    const std::string device = state.range(0) == 0 ? "capture" : "alsa-null";
    const std::string words = ProseWords(static_cast<std::size_t>(state.range(1)));
    if (words.empty()) {
        state.SkipWithError("the prose corpus is missing");
        return;
    }
    const Scratch text(".txt", words), errors(".err");
    const std::vector<std::string> probe = {kFirstSampleProbe, device, text.path()};
    // The moment its first samples reached the device, less the spawn's.
    const auto first_sample = [&]() -> std::optional<double> {
        const auto run = RunFreshProcess(probe, errors.path());
        long long written = 0;
        if (!run || std::sscanf(run->out.c_str(), "%lld", &written) != 1) return std::nullopt;
        const auto spawned =
            std::chrono::duration_cast<std::chrono::nanoseconds>(run->spawned.time_since_epoch());
        return static_cast<double>(written - spawned.count()) / 1e6;
    };
    DropProgramFolderFromFileCache();
    if (!first_sample()) {
        state.SkipWithError("the text did not reach the device");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const std::optional<double> latency = first_sample();
        if (!latency) {
            state.SkipWithError("the text did not reach the device");
            return;
        }
        latencies.push_back(*latency);
        state.SetIterationTime(*latency / 1000);
    }
    ReportSpread(state, "first_sample", latencies);
    state.SetLabel("fresh process: start, service, engine, synthesis, to the device");
}
BENCHMARK(BM_ColdTextToFirstSample)
    ->ArgNames({"alsa_null", "words"})
    ->ArgsProduct({{0, 1}, {5, 100, 1000}})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// A figure of /proc/PID/status in bytes (its kB are KiB), or 0.
double StatusBytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// The desktop program on the layer's desktop, with no sound device and a registry file of its
// own: the time from its spawn until its engine is up, and its resident set once idle, split
// into what is its own (anonymous) and what maps files (code, the voice's sound).
void BM_IdleNarrix(benchmark::State& state) {
    const Scratch registry(".registry"), errors(".err");
    std::vector<std::string> environment = {"NARRIX_AUDIO=null",
                                            "NARRIX_REGISTRY=" + registry.path()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("NARRIX_", 0) != 0) environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = kProgramDir + "/Narrix";
    // Started, its engine's last progress line awaited (the general dictionary is loaded last),
    // then the resident set read until it holds still; the program is ended by its id.
    const auto idle = [&]() -> std::optional<std::array<double, 4>> {
        int output[2];
        if (pipe(output) != 0) return std::nullopt;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        posix_spawn_file_actions_addclose(&actions, output[1]);
        posix_spawn_file_actions_addopen(&actions, 2, errors.path().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        if (spawned != 0) {
            close(output[0]);
            return std::nullopt;
        }
        std::string out;
        char buffer[4096];
        for (ssize_t got; out.find("cmudict.dict\n") == std::string::npos &&
                          (got = read(output[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, got);
        }
        const double ready =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::optional<std::array<double, 4>> figures;
        if (out.find("cmudict.dict\n") != std::string::npos) {
            double resident = 0;
            for (int k = 0; k < 100; ++k) {  // at most 2 s
                usleep(20000);
                const double now = StatusBytes(pid, "VmRSS");
                if (now == resident) break;
                resident = now;
            }
            figures = {resident, StatusBytes(pid, "RssAnon"), StatusBytes(pid, "RssFile"), ready};
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(output[0]);
        return figures;
    };
    DropProgramFolderFromFileCache();
    if (!idle()) {
        state.SkipWithError(("Narrix did not start: " + LastLineOf(errors.path())).c_str());
        return;
    }
    std::vector<double> resident, own, files, ready;
    for (auto _ : state) {
        const auto figures = idle();
        if (!figures) {
            state.SkipWithError(("Narrix did not start: " + LastLineOf(errors.path())).c_str());
            return;
        }
        resident.push_back((*figures)[0]);
        own.push_back((*figures)[1]);
        files.push_back((*figures)[2]);
        ready.push_back((*figures)[3]);
        state.SetIterationTime(ready.back() / 1000);
    }
    ReportSpread(state, "engine_ready", ready);
    for (const auto& [name, values] :
         {std::pair{"resident", &resident}, std::pair{"anonymous", &own},
          std::pair{"file_pages", &files}}) {
        const Spread spread = SpreadOf(*values);
        state.counters[std::string(name) + "_median"] = benchmark::Counter(
            spread.median, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
        state.counters[std::string(name) + "_max"] = benchmark::Counter(
            spread.max, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
    }
    state.SetLabel(
        "Narrix on the layer's desktop: start to engine ready; then idle, nothing spoken");
}
BENCHMARK(BM_IdleNarrix)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The desktop program's resident set once its engine is up and it is idle, and again after it
// has spoken a copied text of the corpus's first words (on ALSA's null device, which takes the
// samples at once) and then been idle for 10 s: each run a fresh process of the controller on the
// layer's desktop (speak_then_idle_probe). after_over_before is the ratio of the medians.
void BM_NarrixIdleAfterSpeaking(benchmark::State& state) {
    const std::string words = ProseWords(static_cast<std::size_t>(state.range(0)));
    if (words.empty()) {
        state.SkipWithError("the prose corpus is missing");
        return;
    }
    const Scratch text(".txt", words), errors(".err");
    std::vector<double> before, after, before_own, after_own, peak;
    for (auto _ : state) {
        const auto run = RunFreshProcess({kSpeakThenIdleProbe, text.path(), "10"}, errors.path());
        double figures[5] = {};
        if (!run || std::sscanf(run->out.c_str(), "%lf %lf %lf %lf %lf", &figures[0], &figures[1],
                                &figures[2], &figures[3], &figures[4]) != 5) {
            state.SkipWithError(("the probe failed: " + LastLineOf(errors.path())).c_str());
            return;
        }
        before.push_back(figures[0]);
        before_own.push_back(figures[1]);
        after.push_back(figures[2]);
        after_own.push_back(figures[3]);
        peak.push_back(figures[4]);
        state.SetIterationTime(run->wall_ms / 1000);
    }
    for (const auto& [name, values] :
         {std::pair{"before", &before}, std::pair{"before_anonymous", &before_own},
          std::pair{"after", &after}, std::pair{"after_anonymous", &after_own},
          std::pair{"peak_while_speaking", &peak}}) {
        const Spread spread = SpreadOf(*values);
        state.counters[std::string(name) + "_median"] = benchmark::Counter(
            spread.median, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
        state.counters[std::string(name) + "_max"] = benchmark::Counter(
            spread.max, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
    }
    state.counters["after_over_before"] = SpreadOf(after).median / SpreadOf(before).median;
    state.SetLabel("Narrix idle, then a copied text spoken and 10 s idle: resident set");
}
BENCHMARK(BM_NarrixIdleAfterSpeaking)
    ->ArgName("words")
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
