/*
 * Starts a program with its standard streams on pipes or /dev/null, reads both outputs until they
 * end, then reaps it and turns its wait status into one number. run_process prepares pipes and
 * spawn actions, with add_input supplying standard input and child_environment the variables;
 * collect then reads under a deadline. The parent must close its own copies of the write ends
 * before collect runs, or the end of output would never show. Past the bound the program is
 * killed, and what it had printed is kept.
 */
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern char **environ;

namespace ambx::test {
namespace {

// The parent's entries come first, less those the options set or unset, so that no inherited value
// stands beside a new one. A name both set and unset ends up set, since unsetting touches only the
// parent's.
std::vector<std::string> child_environment(const ProcessOptions &options)
{
    std::vector<std::string> entries;
    auto overridden = [&](const std::string &entry) {
        const std::string name = entry.substr(0, entry.find('='));
        auto same_name = [&](const std::string &other) {
            // The = is part of the comparison: PATH matches PATH=/bin but not PATHS=/bin.
            return other.compare(0, name.size() + 1, name + "=") == 0;
        };
        return std::any_of(options.environment.begin(), options.environment.end(), same_name) ||
               std::find(options.unset_environment.begin(), options.unset_environment.end(),
                         name) != options.unset_environment.end();
    };
    for (char **entry = environ; *entry != nullptr; ++entry)
        if (!overridden(*entry)) entries.emplace_back(*entry);
    entries.insert(entries.end(), options.environment.begin(), options.environment.end());
    return entries;
}

// The result points into the strings, which must stay alive and unchanged until the spawn; the
// null ends the list as posix_spawn expects.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (std::string &s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Drains both pipes until they close or the bound passes; closes them either way.
bool collect(int out_fd, int err_fd, ProcessResult &result, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            for (pollfd &fd : fds)
                if (fd.fd >= 0) close(fd.fd);
            return false;
        }
        // An interrupted poll goes round again with the time left worked out anew, so signals do
        // not stretch the bound.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                // Zero bytes mean that every write end is closed; an error ends the stream too.
                // poll skips the negative descriptor set here.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    return true;
}

// The whole input goes into a pipe before the program starts: tests' inputs
// are small, and a write end that never blocks keeps a larger one from
// hanging the test.
bool add_input(const std::string &input, posix_spawn_file_actions_t &actions, int &read_end)
{
    if (input.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        return true;
    }
    int in_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    const bool fits =
        write(in_pipe[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(in_pipe[1]);
    // Set even when the input did not fit, so that the caller can close it.
    read_end = in_pipe[0];
    posix_spawn_file_actions_adddup2(&actions, read_end, 0);
    return fits;
}

} // namespace

ProcessResult run_process(const std::vector<std::string> &argv, const ProcessOptions &options)
{
    ProcessResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    int input_fd = -1;
    if (!add_input(options.input, actions, input_fd)) {
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], input_fd})
            if (fd >= 0) close(fd);
        result.err = "the input does not fit a pipe";
        return result;
    }

    std::vector<std::string> args = argv;
    std::vector<std::string> env = child_environment(options);
    std::vector<char *> arg_pointers = pointers(args);
    std::vector<char *> env_pointers = pointers(env);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv must begin with a usable path. It returns the
    // error number instead of setting errno.
    const int spawned = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                    env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (input_fd >= 0) close(input_fd);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = std::string("spawn failed: ") + strerror(spawned);
        return result;
    }
    // The bound starts in collect, so time spent in this callback does not count against it.
    if (options.started) options.started(pid);

    if (!collect(out_pipe[0], err_pipe[0], result, options.bound)) {
        result.timed_out = true;
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by SIGKILL gives 128 + 9 = 137.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace ambx::test
