// ambxctl info: the devices behind an open controller, as a table or as JSON.
#pragma once

#include "driver/ambx.h"
#include "tools/ambxctl/exit_status.h"

#include <string>
#include <vector>

namespace ambx::ctl {

// Appends every device whose info block could be read: the device count the
// controller reported, or the driver's negative code.
int read_devices(int controller, std::vector<ambx_device_details> &devices);

// The word for a type or position in JSON and in ambxctl's own lines:
// "light", "left", ..., "unknown".
std::string lower_word(const char *driver_word);

ExitStatus print_device_table(int controller, bool json);

} // namespace ambx::ctl
