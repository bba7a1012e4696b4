// What ambx-virtual is asked to emulate, and the command to run against it.
#pragma once

#include "controller_model/controller_model.h"

#include <string>
#include <vector>

struct Options {
    int controllers = 1;
    int foreign_devices = 0;
    std::string log_path; // empty: no transfer log
    bool lights = false;
    double timeout_seconds = 0; // 0: no watchdog
    ambx::ControllerFaults faults;
    std::vector<std::string> command;
};

enum class OptionScan { run, help_shown, failed };

// Prints the usage on --help, and a message on standard error when it fails.
OptionScan scan_options(int argc, char **argv, Options &options);
