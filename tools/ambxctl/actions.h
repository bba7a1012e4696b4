// Carrying out what ambxctl was asked, through the driver's public entries.
#pragma once

#include "command_line.h"

#include <chrono>

namespace ambx::ctl {

enum ExitStatus { exit_done = 0, exit_driver_failed = 1, exit_bad_argument = 2 };

// identify_step: how long identify shows each light.
ExitStatus run(const Invocation &invocation, std::chrono::milliseconds identify_step);

} // namespace ambx::ctl
