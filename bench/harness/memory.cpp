// Peak resident memory of the daemon in fader mode, and the stripped size of
// every binary that ships, against a program that links libusb-0.1 and idles.
#include "bench/harness/figures.h"

#include "bench/harness/child.h"
#include "bench/harness/frame_writer.h"
#include "bench/harness/scratch.h"
#include "bench/harness/stats.h"

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

namespace ambx::bench {
namespace {

constexpr int repeats = 3;
// Both programs get this long to start up before their memory is read.
constexpr auto settle = std::chrono::seconds{1};

// Strips into a scratch copy, leaving the binary itself as it is; 0 stands for a failure.
double stripped_size(const std::string &binary)
{
    const std::string copy = scratch_path("stripped");
    // Every binary uses the same copy path, so a failed strip must return here: the stat below
    // could otherwise find the previous binary's copy.
    if (Child({"strip", "--strip-all", "-o", copy, binary}).wait(std::chrono::seconds{30}) != 0)
        return 0;
    struct stat info;
    return stat(copy.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
}

void measure_sizes(const Programs &programs, Figures &figures)
{
    std::istringstream binaries(programs.shipped_binaries);
    std::string entry;
    // An entry "a=/bin/a" gives the figure "size.a" from the file "/bin/a"; one without "=" is
    // skipped.
    while (std::getline(binaries, entry, ',')) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const double size = stripped_size(entry.substr(equals + 1));
        if (size > 0) figures["size." + entry.substr(0, equals)] = size;
    }
    figures["size.floor"] = stripped_size(programs.libusb_idle);
}

// The shipped ambxd and the floor both run under the USB emulation, so that
// what its preload library adds falls on both sides alike.
void measure_under_emulation(const Programs &programs, Figures &figures)
{
    std::vector<double> daemon, floor;
    for (int run = 0; run < repeats; ++run) {
        FrameWriter pipe;
        Child ambxd({programs.ambx_virtual, "--", programs.ambxd, "-f", "125"});
        Child idle({programs.ambx_virtual, "--", programs.libusb_idle});
        sleep_for(settle);
        // The Child here is the emulation's launcher, so the program to measure is looked up as
        // that process's first child.
        daemon.push_back(static_cast<double>(peak_rss_kib_of(first_child_of(ambxd.pid()))));
        floor.push_back(static_cast<double>(peak_rss_kib_of(first_child_of(idle.pid()))));
        // Ends the daemon through its pipe, then gives the launcher up to five seconds to follow
        // before the next run makes the FIFO again.
        pipe.hang_up();
        ambxd.wait(std::chrono::seconds{5});
    }
    // One failed reading does not lose the figure: 0, 900 and 910 KiB still give 900. If either
    // median is zero, both figures stay absent, so neither appears without its counterpart.
    if (median(daemon) > 0 && median(floor) > 0) {
        figures["memory.emulated_daemon_kib"] = median(daemon);
        figures["memory.emulated_floor_kib"] = median(floor);
    }
}

} // namespace

void measure_memory(const Programs &programs, Figures &figures)
{
    std::vector<double> daemon, floor, daemon_private, floor_private;
    for (int run = 0; run < repeats; ++run) {
        // Declared first, so the FIFO exists before the daemon starts and is removed only after
        // both children are destroyed. No frame is ever written to it.
        FrameWriter no_frames;
        Child ambxd({programs.ambxd_stub, "-f", "125"});
        Child idle({programs.libusb_idle});
        sleep_for(settle);
        daemon.push_back(static_cast<double>(ambxd.peak_rss_kib()));
        floor.push_back(static_cast<double>(idle.peak_rss_kib()));
        daemon_private.push_back(static_cast<double>(private_kib_of(ambxd.pid())));
        floor_private.push_back(static_cast<double>(private_kib_of(idle.pid())));
    }
    figures["memory.daemon_kib"] = median(daemon);
    figures["memory.floor_kib"] = median(floor);
    figures["memory.daemon_private_kib"] = median(daemon_private);
    figures["memory.floor_private_kib"] = median(floor_private);
    measure_under_emulation(programs, figures);
    measure_sizes(programs, figures);
}

} // namespace ambx::bench
