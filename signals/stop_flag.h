// "A stop was asked for by a signal": what a stop signal's handler (or the
// reader of a signalfd) records, and what the loops look at between two
// steps. Written from a signal handler, so only async-signal-safe storage:
// volatile sig_atomic_t, no 64-bit atomics (not lock-free on 32-bit MIPS).
#pragma once

#include <signal.h>

namespace ambx::signals {

class StopFlag {
  public:
    // Safe in a signal handler.
    void record(int signal)
    {
        signal_ = signal;
        count_ = count_ + 1;
    }

    bool requested() const { return count_ != 0; }
    // The last stop signal, 0 before the first.
    int signal() const { return signal_; }
    // Stops so far: a wait after the first stop may end only at a further one.
    int count() const { return count_; }

  private:
    volatile sig_atomic_t signal_ = 0;
    volatile sig_atomic_t count_ = 0;
};

} // namespace ambx::signals
