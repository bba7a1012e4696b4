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

class Child {
  public:
    // `environment` holds NAME=value entries added to the bench's own.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool running() const { return pid_ > 0; }

    // CPU time of all its threads so far.
    int64_t cpu_ns() const;
    // Its peak resident set so far (VmHWM).
    long peak_rss_kib() const;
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
