// ambx-virtual: runs a command with emulated amBX controllers on its USB bus,
// so the daemon and its tools can be tried and tested without hardware.
#include "tools/ambx-virtual/command_environment.h"
#include "tools/ambx-virtual/lights_line.h"
#include "tools/ambx-virtual/options.h"
#include "tools/ambx-virtual/run_command.h"
#include "tools/ambx-virtual/transfer_log.h"
#include "tools/ambx-virtual/virtual_bus.h"

#include <glib-unix.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace ambx::virt {
namespace {

// A testbed on a disk takes ~180 ms to set up and tear down, in memory ~1 ms.
// Only ambx-virtual's own TMPDIR changes; the command keeps the one it had.
void keep_testbed_in_memory()
{
    if (getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK) == 0)
        setenv("TMPDIR", "/dev/shm", 1);
}

std::unique_ptr<TransferLog> open_log(const std::string &path,
                                      std::chrono::steady_clock::time_point start)
{
    FILE *file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        perror(("ambx-virtual: " + path).c_str());
        return nullptr;
    }
    return std::make_unique<TransferLog>(file, start);
}

// Redraws the lights 25 times a second, and after the terminal is resized.
std::vector<guint> keep_lights_shown(LightsLine &lights)
{
    auto refresh = [](gpointer line) {
        static_cast<LightsLine *>(line)->refresh();
        return gboolean{G_SOURCE_CONTINUE};
    };
    auto resize = [](gpointer line) {
        static_cast<LightsLine *>(line)->resize();
        return gboolean{G_SOURCE_CONTINUE};
    };
    return {g_timeout_add(40, refresh, &lights), g_unix_signal_add(SIGWINCH, resize, &lights)};
}

} // namespace
} // namespace ambx::virt

int main(int argc, char **argv)
{
    using namespace ambx::virt;
    const auto start = std::chrono::steady_clock::now();
    Options options;
    switch (scan_options(argc, argv, options)) {
    case OptionScan::answered: return 0;
    case OptionScan::invalid: return status_failed;
    case OptionScan::run: break;
    }
    if (options.lights && isatty(STDERR_FILENO) == 0) {
        fputs("ambx-virtual: --lights needs a terminal on standard error\n", stderr);
        return status_failed;
    }

    const std::vector<std::string> environment = current_environment();
    keep_testbed_in_memory();
    std::unique_ptr<TransferLog> log;
    if (!options.log_path.empty() && !(log = open_log(options.log_path, start)))
        return status_failed;
    VirtualBus bus;
    if (!bus.create(options, log.get())) return status_failed;

    std::optional<LightsLine> lights;
    std::vector<guint> lights_sources;
    if (options.lights)
        lights_sources = keep_lights_shown(lights.emplace([&bus] { return bus.controllers(); }));

    const int status =
        run_command(options.command, emulation_environment(environment, bus.root_dir()),
                    options.timeout_seconds);
    // The command is gone, its closes may still be on their way to the log.
    bus.wait_until_closed(std::chrono::seconds{5});
    for (guint source : lights_sources) g_source_remove(source);
    lights.reset();
    return status;
}
