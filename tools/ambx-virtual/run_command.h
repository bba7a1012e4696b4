// Runs the command and waits for its end, while the main loop serves
// everything else on the default context (the lights). A watchdog kills the
// command past its time-out; a command stuck inside an unanswered usbfs call
// has every signal blocked, so only SIGKILL ends it.
#pragma once

#include <string>
#include <vector>

constexpr int status_watchdog = 124;
constexpr int status_failed = 125;
constexpr int status_not_started = 127;

// The command's exit status, 128 + N when signal N ended it, or one of the
// statuses above. Signals INT, TERM and HUP sent to ambx-virtual are passed
// on; a second one kills the command.
int run_command(const std::vector<std::string> &command,
                const std::vector<std::string> &environment, double timeout_seconds);
