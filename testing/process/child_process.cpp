/*
 * Runs a program with its output on two pipes and a collector thread that owns their read ends.
 * The thread polls both pipes and a pidfd, appends what it reads to out_ and err_, and sets
 * status_ as its last act. mutex_ guards these three once the thread runs, and changed_ wakes the
 * waiting methods after each change. When the start fails there is no thread, and status_ is
 * already -1, so waits return at once.
 */
#include "testing/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char **environ;

namespace ambx::test {
namespace {

// Inherited entries that the options replace or unset are left out first, then the options' own
// are appended, so a replaced name does not appear twice.
std::vector<std::string> child_environment(const ProcessOptions &options)
{
    std::vector<std::string> entries;
    auto overridden = [&](const std::string &entry) {
        const std::string name = entry.substr(0, entry.find('='));
        auto same_name = [&](const std::string &other) {
            // The "=" is part of the comparison, so PATH does not match PATHEXT.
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

// The pointers lead into the caller's strings, which must stay alive and unchanged while they are
// used. The null at the end is what posix_spawn needs to find the end of the list.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (std::string &s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Through system calls: the glibc wrappers came later than the calls.
int pidfd_open(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

void pidfd_send_signal(int pid_fd, int number)
{
    syscall(SYS_pidfd_send_signal, pid_fd, number, nullptr, 0);
}

int status_of(int wait_status)
{
    // Exit code 3 gives 3, and death by SIGKILL (9) gives 137. A program that itself exits with
    // 137 looks the same.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// The whole input goes into a pipe before the program starts: tests' inputs
// are small, and a write end that never blocks keeps a larger one from
// hanging the test. The read end, or -1 for /dev/null; false when it failed.
bool input_pipe(const std::string &input, int &read_end)
{
    read_end = -1;
    if (input.empty()) return true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const bool fits =
        write(ends[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    // With the write end closed, the program reads the input and then the end of the file. After a
    // write that did not fit, read_end is still set and the caller has to close it.
    close(ends[1]);
    read_end = ends[0];
    return fits;
}

// Spawns with the pipes' write ends as standard output and error.
int spawn(const std::vector<std::string> &argv, const ProcessOptions &options, int out_fd,
          int err_fd, pid_t &pid)
{
    int in_fd = -1;
    if (!input_pipe(options.input, in_fd)) {
        if (in_fd >= 0) close(in_fd);
        return EMSGSIZE;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but the copies made by dup2 are not, so the program keeps only
    // the standard descriptors of them.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // posix_spawn takes non-const pointers, hence the copies; both lists must live until it
    // returns.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = child_environment(options);
    std::vector<char *> arg_pointers = pointers(args);
    std::vector<char *> env_pointers = pointers(env);
    const int spawned = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                    env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (in_fd >= 0) close(in_fd);
    return spawned;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const ProcessOptions &options)
{
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        err_ = std::string("pipe failed: ") + strerror(errno);
        status_ = -1;
        return;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        err_ = std::string("pipe failed: ") + strerror(errno);
        status_ = -1;
        close(out_pipe[0]);
        close(out_pipe[1]);
        return;
    }
    pid_t pid = -1;
    const int spawned = spawn(argv, options, out_pipe[1], err_pipe[1], pid);
    // The parent must give up its write ends, or the pipes would never report their end.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // The child has not been waited for yet, so its number cannot have passed to another process.
    if (spawned == 0) pid_fd_ = pidfd_open(pid);
    if (spawned != 0 || pid_fd_ < 0) {
        // posix_spawn returns its error, while the pidfd call leaves it in errno.
        err_ = std::string("spawn failed: ") + strerror(spawned != 0 ? spawned : errno);
        status_ = -1;
        // The program runs but cannot be watched, so it is killed and reaped here and does not
        // stay behind as a zombie.
        if (spawned == 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out_pipe[0]);
        close(err_pipe[0]);
        return;
    }
    pid_ = pid;
    // Non-blocking, so what is left in the pipes can be taken once the child
    // has ended, even while a grandchild still holds them open.
    fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
    // Started last, because the thread reads pid_ and pid_fd_ without the lock.
    collector_ = std::thread(&ChildProcess::collect, this, out_pipe[0], err_pipe[0]);
}

ChildProcess::~ChildProcess()
{
    // The thread exists only after a successful start. Killing the child makes the pidfd readable,
    // which lets collect finish; the pidfd may be closed only after the join, since the thread
    // polls it.
    if (collector_.joinable()) {
        signal(SIGKILL);
        collector_.join();
    }
    if (pid_fd_ >= 0) close(pid_fd_);
}

// Reads until the pipe is empty for now (true) or has ended or failed (false). The lock is taken
// only for the append, so readers of the output are not held up by the read.
bool ChildProcess::drain(int fd, std::string &sink)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            std::lock_guard lock(mutex_);
            sink.append(buffer, static_cast<size_t>(n));
            changed_.notify_all();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && errno == EAGAIN;
        }
    }
}

void ChildProcess::collect(int out_fd, int err_fd)
{
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {pid_fd_, POLLIN, 0}};
    std::string *sinks[2] = {&out_, &err_};
    bool ended = false;
    while (!ended) {
        if (poll(fds, 3, -1) < 0) continue;
        // Noted before the pipes are drained, so once the child has ended both get one last pass,
        // even without an event of their own. What it wrote just before exiting is therefore kept.
        ended = fds[2].revents != 0;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents == 0 && !ended)) continue;
            if (!drain(fds[i].fd, *sinks[i])) {
                close(fds[i].fd);
                // poll skips negative descriptors; a pipe at its end would otherwise wake it again
                // at once, over and over.
                fds[i].fd = -1;
            }
        }
    }
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0) close(fds[i].fd);
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
    std::lock_guard lock(mutex_);
    // Set after the last drain, so whoever sees a status also sees the complete output that was
    // collected.
    status_ = status_of(wait_status);
    changed_.notify_all();
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [this] { return status_.has_value(); });
    return status_;
}

bool ChildProcess::wait_for_output(const std::string &text, std::chrono::milliseconds bound)
{
    return wait_for_text(text, out_, bound);
}

bool ChildProcess::wait_for_error(const std::string &text, std::chrono::milliseconds bound)
{
    return wait_for_text(text, err_, bound);
}

bool ChildProcess::wait_for_text(const std::string &text, const std::string &stream,
                                 std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    // The wait also ends when the child does, since no more text will come. The text is therefore
    // looked for once more, still under the lock, to tell a match from a mere exit.
    return changed_.wait_for(lock, bound, [&] {
        return stream.find(text) != std::string::npos || status_.has_value();
    }) && stream.find(text) != std::string::npos;
}

std::optional<size_t> ChildProcess::find_in_error(const std::string &text, size_t from,
                                                  std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    size_t at = std::string::npos;
    changed_.wait_for(lock, bound, [&] {
        // To find the next occurrence, pass a position past the last one: after a hit at 10,
        // search from 11.
        at = err_.find(text, from);
        return at != std::string::npos || status_.has_value();
    });
    return at != std::string::npos ? std::optional<size_t>(at) : std::nullopt;
}

void ChildProcess::signal(int number)
{
    // Through the pidfd: never another process that got the number after
    // this one was reaped.
    if (pid_fd_ >= 0) pidfd_send_signal(pid_fd_, number);
}

int ChildProcess::kill()
{
    signal(SIGKILL);
    // A child that had already ended keeps its real status; the signal changes nothing then. -1
    // also stands for no end within the minute.
    return wait_for_exit(std::chrono::minutes{1}).value_or(-1);
}

std::string ChildProcess::out() const
{
    // Returns a copy made under the lock, because the collector may be appending at the same time.
    std::lock_guard lock(mutex_);
    return out_;
}

std::string ChildProcess::err() const
{
    std::lock_guard lock(mutex_);
    return err_;
}

} // namespace ambx::test
