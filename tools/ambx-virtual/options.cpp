#include "tools/ambx-virtual/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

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
    "  --timeout SECONDS       watchdog: kill COMMAND when it runs longer\n"
    "\n"
    "Faults, for every controller:\n"
    "  --refuse-configuration  setting the configuration fails (EPIPE)\n"
    "  --refuse-claim          claiming the interface fails (EBUSY)\n"
    "  --fail-writes           every write ends in a stall (EPIPE)\n"
    "  --silent                the controller never replies; reads time out\n"
    "  --unplug-after N        unplugged after N reports: its node disappears and every\n"
    "                          further call fails with ENODEV\n"
    "\n"
    "  -h, --help              this help\n"
    "\n"
    "Exit status: COMMAND's, or 128+N when signal N ended it; 124 when the watchdog\n"
    "killed it; 125 when ambx-virtual failed; 127 when COMMAND could not be started.\n";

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
};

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
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// One bus holds 127 addresses; the root hub takes the first.
constexpr long max_devices = 126;

bool count_from(const char *text, long max, int &count)
{
    char *end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > max) return false;
    count = static_cast<int>(value);
    return true;
}

bool seconds_from(const char *text, double &seconds)
{
    char *end = nullptr;
    const double value = strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0) || value > 1e6) return false;
    seconds = value;
    return true;
}

bool apply(int chosen, const char *value, Options &options)
{
    ambx::ControllerFaults &faults = options.faults;
    switch (chosen) {
    case controllers: return count_from(value, max_devices, options.controllers);
    case foreign: return count_from(value, max_devices, options.foreign_devices);
    case log: options.log_path = value; return !options.log_path.empty();
    case lights: options.lights = true; return true;
    case timeout: return seconds_from(value, options.timeout_seconds);
    case refuse_configuration: faults.configuration_refused = true; return true;
    case refuse_claim: faults.claim_refused = true; return true;
    case fail_writes: faults.write_error = -EPIPE; return true;
    case silent: faults.silent = true; return true;
    case unplug_after: return count_from(value, 1L << 30, faults.unplug_after_reports);
    default: return false;
    }
}

} // namespace

OptionScan scan_options(int argc, char **argv, Options &options)
{
    // '+': the first word that is not an option starts COMMAND, whose own
    // options are left alone.
    int chosen = 0;
    while ((chosen = getopt_long(argc, argv, "+h", switches, nullptr)) != -1) {
        if (chosen == 'h') {
            fputs(usage, stdout);
            return OptionScan::help_shown;
        }
        if (!apply(chosen, optarg, options)) {
            if (chosen != '?')
                fprintf(stderr, "ambx-virtual: bad value '%s' for --%s\n", optarg,
                        switches[chosen - controllers].name);
            fputs("Try 'ambx-virtual --help'.\n", stderr);
            return OptionScan::failed;
        }
    }
    options.command.assign(argv + optind, argv + argc);
    if (options.command.empty()) {
        fputs("ambx-virtual: no COMMAND given\nTry 'ambx-virtual --help'.\n", stderr);
        return OptionScan::failed;
    }
    if (options.controllers + options.foreign_devices > max_devices) {
        fprintf(stderr, "ambx-virtual: one bus holds at most %ld devices\n", max_devices);
        return OptionScan::failed;
    }
    return OptionScan::run;
}
