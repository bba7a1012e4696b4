// ambxctl's exit statuses, which scripts rely on.
#pragma once

namespace ambx::ctl {

enum ExitStatus { exit_done = 0, exit_driver_failed = 1, exit_bad_argument = 2 };

} // namespace ambx::ctl
