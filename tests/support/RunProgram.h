// Runs a program with arguments and standard input; collects its output and exit status. A
// program that has not ended within its time limit is killed, so that a hang fails its test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

// Starts a child process with pipes on its three standard streams, then serves them from one poll
// loop that feeds the input and gathers both outputs as they become ready. The loop ends when both
// outputs reach end of file, when the deadline passes or when poll fails. After that the remaining
// pipe ends are closed and the child is reaped, which gives the status and the signal.
extern char** environ;

struct ProgramResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    bool timed_out = false;
    std::string out;
    std::string err;
};

inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const std::string& input = {},
                                std::chrono::seconds limit = std::chrono::seconds(300)) {
    signal(SIGPIPE, SIG_IGN);  // a program may exit without reading all of its input
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these descriptors out of the child, while the copies dup2 makes on 0, 1
    // and 2 stay open. Otherwise the child would hold a write end of its own input and not see it
    // end.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends: with a write end still open here, the reads below
    // would not report end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + program);
    }

    ProgramResult result;
    std::size_t written = 0;
    // With no input the child sees end of file at once, and -1 marks the entry as done.
    if (input.empty()) close(in_pipe[1]), in_pipe[1] = -1;
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_outputs = 2;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (open_outputs > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        const int ready = poll(fds, fds[2].fd >= 0 ? 3 : 2, static_cast<int>(left.count()));
        if (ready < 0) break;
        if (ready == 0) continue;
        for (int k = 0; k < 2; ++k) {
            // A hangup without data passes this check too; read then returns 0 and the output is
            // closed.
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_outputs;
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const ssize_t put = write(fds[2].fd, input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            // A short write goes on from `written`: of 100000 bytes, 65536 taken leave 34464 for a
            // later round. A failed write drops the rest.
            if (put <= 0 || written == input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    // An exit with code 3 gives status 3 and signal 0; a death by SIGKILL gives status -1 and
    // signal 9.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    return result;
}
