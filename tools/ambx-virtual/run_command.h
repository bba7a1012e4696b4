// Runs the command and waits for its end, while the main loop serves
// everything else on the default context (the lights, a replug). The command
// leads a process group of its own. A watchdog kills that group past its
// time-out; a command stuck inside an unanswered usbfs call has every signal
// blocked, so only SIGKILL ends it.
#pragma once

#include <string>
#include <vector>

namespace ambx::virt {

constexpr int status_watchdog = 124;
constexpr int status_failed = 125;
constexpr int status_not_started = 127;

// The command's exit status, 128 + N when signal N ended it, or one of the
// statuses above. Signals INT, TERM and HUP sent to ambx-virtual are passed
// on to the command; a second one kills its process group.
int run_command(const std::vector<std::string> &command,
                const std::vector<std::string> &environment, int timeout_seconds);

} // namespace ambx::virt
