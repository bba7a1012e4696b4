// ambxctl info: the devices behind an open controller, as a table.
#pragma once

#include "driver/ambx.h"
#include "tools/ambxctl/exit_status.h"

#include <vector>

namespace ambx::ctl {

// Appends every device whose info block could be read: the device count the
// controller reported, or the driver's negative code.
int read_devices(int controller, std::vector<ambx_device_details> &devices);

ExitStatus print_device_table(int controller);

} // namespace ambx::ctl
