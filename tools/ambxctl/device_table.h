// ambxctl info: the devices behind an open controller, as a table.
#pragma once

#include "tools/ambxctl/exit_status.h"

namespace ambx::ctl {

ExitStatus print_device_table(int controller);

} // namespace ambx::ctl
