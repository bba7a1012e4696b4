// The programs under measurement run as child processes, as they run on a
// box: started with their output discarded, watched through /proc, stopped
// with the signal a service manager sends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ambx::bench {

// The peak resident set so far (VmHWM) of any process; 0 when it is gone.
long peak_rss_kib_of(pid_t pid);
// What the process alone holds: its private pages, clean or dirty, without the
// shared library pages that RSS also counts.
long private_kib_of(pid_t pid);

// The process that `parent` started first, or -1.
pid_t first_child_of(pid_t parent);

class Child {
  public:
    // `environment` holds NAME=value entries added to the bench's own.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // CPU time of all its threads so far.
    int64_t cpu_ns() const;
    // Its peak resident set so far (VmHWM).
    long peak_rss_kib() const { return peak_rss_kib_of(pid_); }
    // How many of its threads exist.
    int thread_count() const;

    // SIGTERM, then SIGKILL past `bound`; returns the exit status, or -1.
    int stop(std::chrono::milliseconds bound = std::chrono::milliseconds{5000});
    // Waits for it to end by itself, killing it past `bound`.
    int wait(std::chrono::milliseconds bound);

  private:
    pid_t pid_ = -1;
};

void sleep_for(std::chrono::nanoseconds duration);

} // namespace ambx::bench
