// What ambx-virtual is asked to emulate, and the command to run against it.
#pragma once

#include "controller_model/controller_model.h"
#include "tools/common/option_scan.h"

#include <string>
#include <vector>

namespace ambx::virt {

struct Options {
    int controllers = 1;
    int foreign_devices = 0;
    std::string log_path; // empty: no transfer log
    bool lights = false;
    int timeout_seconds = 0;  // 0: no watchdog
    int replug_after_ms = -1; // below 0: an unplugged controller stays away
    ambx::ControllerFaults faults;
    std::vector<std::string> command;
};

using tools::OptionScan;

// Prints the usage on --help and the version on --version (both: answered),
// and a message on standard error when the command line is wrong.
OptionScan scan_options(int argc, char **argv, Options &options);

} // namespace ambx::virt
