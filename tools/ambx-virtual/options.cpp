/*
 * Turns the command line into an Options: each switch goes through take_switch to apply, which
 * checks its value and stores it in the Options the caller passed. What is left after the switches
 * becomes the command to run. Limits on a single value are checked in apply as the switch is met;
 * whatever needs the whole line, a missing command or too many devices together, is checked once
 * the scan is over. After a failure the Options may be partly filled, so a caller goes by the
 * returned OptionScan.
 */
#include "tools/ambx-virtual/options.h"

#include "tools/common/option_values.h"

#include <cerrno>
#include <cstdio>

namespace ambx::virt {

namespace {

// The limits, defaults and exit statuses quoted here are plain text: they have to be changed by
// hand along with Options, apply and the status constants in run_command.h.
const char usage[] =
    "Usage: ambx-virtual [OPTION...] -- COMMAND [ARGUMENT...]\n"
    "Runs COMMAND with emulated amBX controllers on its USB bus. COMMAND's libusb sees\n"
    "them in place of the machine's USB devices; nothing reaches real hardware.\n"
    "\n"
    "  --controllers N         emulate N controllers, each with its own state (default 1)\n"
    "  --foreign N             put N foreign devices (vendor 0x0471, product 0x0840) on\n"
    "                          the bus, ahead of the controllers\n"
    "  --log FILE              write one line per USB call to FILE\n"
    "  --lights                show lights 0 to 4 of every controller, live, on the\n"
    "                          terminal's last line (standard error must be a terminal)\n"
    "  --timeout SECONDS       watchdog: kill COMMAND, and every process of its process\n"
    "                          group, when it runs longer\n"
    "\n"
    "Faults, for every controller:\n"
    "  --refuse-configuration  setting the configuration fails (EPIPE)\n"
    "  --refuse-claim          claiming the interface fails (EBUSY)\n"
    "  --fail-writes           every write ends in a stall (EPIPE)\n"
    "  --silent                the controller never replies; reads time out\n"
    "  --unplug-after N        unplugged after N reports: its node disappears and every\n"
    "                          further call fails with ENODEV\n"
    "  --replug-after MS       MS milliseconds after an unplug the controller is plugged\n"
    "                          in again, once, as a new device at the next free address\n"
    "\n"
    "A second process that claims an interface already claimed gets EBUSY, and so\n"
    "does setting the configuration while an interface is claimed, as from usbfs.\n"
    "\n"
    "  -h, --help              this help\n"
    "      --version           the version number\n"
    "\n"
    "Exit status: COMMAND's, or 128+N when signal N ended it; 124 when the watchdog\n"
    "killed it; 125 when ambx-virtual failed; 127 when COMMAND could not be started.\n";

// Values start above any character code, so a long switch cannot be mistaken for a short one such
// as -h. They also run without gaps in the order of the rows in switches, because take_switch
// computes a row from them.
enum Switch {
    controllers = 256,
    foreign,
    log,
    lights,
    timeout,
    refuse_configuration,
    refuse_claim,
    fail_writes,
    silent,
    unplug_after,
    replug_after,
};

// Keep the rows in the order of Switch: log is 258, and 258 - 256 gives row 2, its name in an
// error message.
const option switches[] = {
    {"controllers", required_argument, nullptr, controllers},
    {"foreign", required_argument, nullptr, foreign},
    {"log", required_argument, nullptr, log},
    {"lights", no_argument, nullptr, lights},
    {"timeout", required_argument, nullptr, timeout},
    {"refuse-configuration", no_argument, nullptr, refuse_configuration},
    {"refuse-claim", no_argument, nullptr, refuse_claim},
    {"fail-writes", no_argument, nullptr, fail_writes},
    {"silent", no_argument, nullptr, silent},
    {"unplug-after", required_argument, nullptr, unplug_after},
    {"replug-after", required_argument, nullptr, replug_after},
};

const char *const help[] = {usage};
// '+': the first word that is not an option starts COMMAND, whose own
// options are left alone.
constexpr tools::ToolCommandLine command_line{"ambx-virtual", "+", switches, help};

// One bus holds 127 addresses; the root hub takes the first.
constexpr long max_devices = 126;
// Small enough that the limit in milliseconds, 1,000,000,000, still fits a 32-bit int.
constexpr long max_seconds = 1'000'000;

bool apply(int chosen, const char *value, Options &options)
{
    ambx::ControllerFaults &faults = options.faults;
    switch (chosen) {
    case controllers: return tools::read_whole_number(value, 0, max_devices, options.controllers);
    case foreign: return tools::read_whole_number(value, 0, max_devices, options.foreign_devices);
    // An empty path is refused because an empty log_path already means that no log is wanted.
    case log: options.log_path = value; return !options.log_path.empty();
    case lights: options.lights = true; return true;
    // Starts at 1, since a stored 0 stands for no watchdog.
    case timeout: return tools::read_whole_number(value, 1, max_seconds, options.timeout_seconds);
    case refuse_configuration: faults.configuration_refused = true; return true;
    case refuse_claim: faults.claim_refused = true; return true;
    case fail_writes: faults.write_error = -EPIPE; return true;
    case silent: faults.silent = true; return true;
    case unplug_after:
        return tools::read_whole_number(value, 0, 1L << 30, faults.unplug_after_reports);
    // 0 is a valid delay here; only the negative default keeps an unplugged controller away.
    case replug_after:
        return tools::read_whole_number(value, 0, max_seconds * 1000, options.replug_after_ms);
    default: return false; // the scan hands over only the switches above
    }
}

bool take_switch(int chosen, const char *value, Options &options)
{
    // The message is made only when apply returns false. Switches without an argument succeed in
    // apply, so %s is not reached with their missing value.
    return apply(chosen, value, options) ||
           tools::refuse("ambx-virtual", "bad value '%s' for --%s", value,
                         switches[chosen - controllers].name);
}

} // namespace

OptionScan scan_options(int argc, char **argv, Options &options)
{
    const OptionScan scan =
        tools::scan_command_line(argc, argv, command_line, {}, [&](int chosen, const char *value) {
            return take_switch(chosen, value, options);
        });
    if (scan != OptionScan::run) return scan;
    // getopt leaves optind at the first word after the switches and a "--": with "--controllers 2
    // -- cmd x" it is 4, and the command becomes "cmd x".
    options.command.assign(argv + optind, argv + argc);
    if (options.command.empty()) {
        tools::refuse("ambx-virtual", "no COMMAND given");
        return OptionScan::invalid;
    }
    // Both counts can pass alone and still be too many: 100 controllers with 27 foreign devices
    // make 127, one over the limit.
    if (options.controllers + options.foreign_devices > max_devices) {
        fprintf(stderr, "ambx-virtual: one bus holds at most %ld devices\n", max_devices);
        return OptionScan::invalid;
    }
    return OptionScan::run;
}

} // namespace ambx::virt
