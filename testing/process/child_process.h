// A program started by a test and watched from outside while it runs: started
// from its argv with an environment, waited for with a bound, signalled or
// killed, and what it prints on standard output and standard error collected
// as it comes. A child still running when the object goes is killed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ambx::test {

struct ProcessOptions {
    std::vector<std::string> environment;       // NAME=value entries added to the parent's
    std::vector<std::string> unset_environment; // names removed from the parent's
    std::chrono::milliseconds bound{20000};     // run_process: killed with SIGKILL past this
    std::string input{}; // standard input, at most a pipe's capacity; /dev/null when empty
};

class ChildProcess {
  public:
    // argv[0] is a path (no search along PATH).
    explicit ChildProcess(const std::vector<std::string> &argv, const ProcessOptions &options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The exit status, or 128 + signal when a signal ended it, or -1 when it
    // could not be started (err() says why); nullopt while it still runs
    // after `bound`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds bound);
    // Waits at most `bound` until standard output holds `text`.
    bool wait_for_output(const std::string &text, std::chrono::milliseconds bound);
    // The same for standard error, where the tools say what they do.
    bool wait_for_error(const std::string &text, std::chrono::milliseconds bound);
    // Where `text` is in standard error at or past `from`, once it is there
    // within the bound: for a message that comes again and again.
    std::optional<size_t> find_in_error(const std::string &text, size_t from,
                                        std::chrono::milliseconds bound);

    void signal(int number);
    int kill(); // SIGKILL, then the status as wait_for_exit gives it

    std::string out() const;
    std::string err() const;

  private:
    bool wait_for_text(const std::string &text, const std::string &stream,
                       std::chrono::milliseconds bound);
    void collect(int out_fd, int err_fd);
    bool drain(int fd, std::string &sink); // false at the end of the pipe

    int pid_ = -1;
    int pid_fd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    std::optional<int> status_;
    std::thread collector_;
};

} // namespace ambx::test
