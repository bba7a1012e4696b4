// Ctrl-C and SIGTERM end any run between two frames, and a wake-up timer
// bounds the calls that block (opening the pipe, pacing, reading input):
// they all return EINTR when it fires, and the caller looks at the clock
// and at stop_requested() to decide what to do.
#pragma once

#include <cstdint>

namespace ambx::frames {

// Also ignores SIGPIPE: a reader that goes away is seen as EPIPE.
bool install_interruption();

bool stop_requested();
int stop_signal();

// From `deadline_ns` on the monotonic clock, blocking calls are interrupted
// again and again until disarm_wakeup(), so a deadline that passes just
// before a call blocks still ends that call soon after. False when there is
// no timer to arm: install_interruption() has not run in this process.
bool arm_wakeup(int64_t deadline_ns);
void disarm_wakeup();

// False when a stop came first.
bool sleep_until(int64_t deadline_ns);

// Ends the process by the signal that stopped it, so that a shell running
// it in a loop stops as well.
[[noreturn]] void reraise_stop_signal();

} // namespace ambx::frames
