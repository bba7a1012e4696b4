// Ctrl-C, SIGTERM and SIGHUP (a closed terminal or ssh session) end any run
// between two frames, and a wake-up timer bounds the calls that block
// (opening the pipe, pacing, reading input): they all return EINTR when it
// fires, and the caller looks at the clock and at stop_requested() to decide
// what to do.
#pragma once

#include "frames/result.h"

#include <cstdint>

namespace ambx::frames {

// Also ignores SIGPIPE: a reader that goes away is seen as EPIPE. False,
// with the reason, when there is no timer to be had or a signal cannot be
// caught (or ignored).
Result<bool> install_interruption();

bool stop_requested();
int stop_signal();
// Stop signals so far: the black frame after a stop still waits for a
// reader, and only a further stop cuts that wait short.
int stops_received();

// From `deadline_ns` on the monotonic clock, blocking calls are interrupted
// again and again until disarm_wakeup(), so a deadline that passes just
// before a call blocks still ends that call soon after. False when there is
// no timer to arm: install_interruption() has not run in this process.
bool arm_wakeup(int64_t deadline_ns);
void disarm_wakeup();

// False when a stop came first: any stop, or one beyond the first
// `stops_before`.
bool sleep_until(int64_t deadline_ns, int stops_before = 0);

// Ends the process by the signal that stopped it, so that a shell running
// it in a loop stops as well.
[[noreturn]] void reraise_stop_signal();

} // namespace ambx::frames
