// Carrying out what ambxctl was asked, through the driver's public entries.
#pragma once

#include "tools/ambxctl/command_line.h"
#include "tools/ambxctl/exit_status.h"

#include <chrono>

namespace ambx::ctl {

// identify_step: how long identify shows each light.
ExitStatus run(const Invocation &invocation, std::chrono::milliseconds identify_step);

} // namespace ambx::ctl
