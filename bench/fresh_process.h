// Runs a program as a fresh process, as a user starts it, and measures it from outside: the wall
// time from the spawn to its end, its user and system time, and its peak resident set. What it
// prints on standard output is kept; standard error goes to a file the caller names.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

struct FreshProcess {
    std::chrono::steady_clock::time_point spawned;  // just before the spawn
    double wall_ms = 0;                             // from then to its end
    double cpu_ms = 0;                              // user and system time
    std::size_t peak_bytes = 0;                     // resident set
    std::string out;                                // its standard output
};

// The program with its arguments, standard input from `input` (or /dev/null), standard error
// into `errors`; nothing when it could not be started or did not exit with status 0.
inline std::optional<FreshProcess> RunFreshProcess(const std::vector<std::string>& arguments,
                                                   const std::string& errors,
                                                   const std::string& input = "/dev/null") {
    int output[2];
    if (pipe(output) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    FreshProcess run;
    run.spawned = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return std::nullopt;
    }
    char buffer[4096];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, got);
    close(output[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    run.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                            run.spawned)
                      .count();
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    run.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peak_bytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return run;
}

// The last line of a file: why a program failed.
inline std::string LastLineOf(const std::string& path) {
    std::string last, line;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, file)) {
            line = buffer;
            if (!line.empty() && line != "\n") last = line;
        }
        std::fclose(file);
    }
    while (!last.empty() && last.back() == '\n') last.pop_back();
    return last;
}

// Drops the files from the system's file cache (those pages no process maps), so that the next
// start reads them as after a reboot. A file the build has just written sits in the cache in
// larger pieces than one read back from disk, which a process that maps it is then charged for
// as resident memory: without this, a peak depends on how the files came into the cache.
inline void DropFromFileCache(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const int file = open(path.c_str(), O_RDONLY);
        if (file < 0) continue;
        posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
        close(file);
    }
}

// The median, smallest and largest of a figure's values.
struct Spread {
    double median = 0, min = 0, max = 0;
};
inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}
