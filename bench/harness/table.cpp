/*
 * Turns the bench's collected figures into a markdown comparison. A constant array fixes which
 * figures appear, in what order, and which second figure each is held against; the figures
 * themselves arrive as a lookup from name to number. For each entry the printer looks up both
 * names, formats whatever it finds in the entry's unit and divides the one by the other. The
 * measuring code and this table meet only in the key strings, so a key must be spelt alike on both
 * sides. Nothing is kept between calls, and the figures are only read.
 */
#include "bench/harness/table.h"

#include <string>

namespace ambx::bench {
namespace {

// Says how a raw number is to be read and printed. Values of time are nanoseconds, and those of
// cpu_per_second are nanoseconds of CPU time per second of running; both are scaled for display.
// The other units are printed as they come, rounded to whole numbers.
enum class Unit { time, cpu_per_second, rate, kib, bytes, instructions };

// One line of the table. The label and floor_label are printed as they stand, so a vertical bar in
// either would split the markdown cell.
struct Row {
    const char *label;
    // Key of the measured value in the figures. A misspelt key still builds and merely shows as a
    // dash.
    const char *figure;
    const char *floor_label;
    // Key of the value to compare with. It may itself be a measured figure of another row:
    // latency.daemon_median_ns is first a figure and then the floor for the frame sources' writer.
    const char *floor;
    // Applies to the figure and its floor alike, so both must be stored on the same scale or the
    // ratio means nothing.
    Unit unit;
};

// Rows are printed in this order. Keys may recur: size.floor serves every stripped size, and
// bridge.load_cpu_ns_per_s is set against two different floors in two rows with the same label,
// which only the floor column tells apart.
constexpr Row rows[] = {
    {"Direct-mode pass, CPU (stand-in's writes taken out)", "pass.daemon_ns",
     "open/fstat/read 19/close of the same file", "pass.checked_floor_ns", Unit::time},
    {"Direct-mode pass, CPU, against the floor without fstat", "pass.daemon_ns",
     "open/read 19/close of the same file", "pass.floor_ns", Unit::time},
    {"Direct-mode passes per second of CPU", "pass.daemon_per_s",
     "open/fstat/read/close per second", "pass.checked_floor_per_s", Unit::rate},
    {"USB stand-in's own 5 writes per pass (taken out above)", "pass.stand_in_ns",
     "open/read 19/close", "pass.floor_ns", Unit::time},
    {"Past-deadline wait as a direct-mode pass makes it", "micro.handoff_wait_past", "clock read",
     "micro.clock_read", Unit::time},
    {"Past-deadline wait through the kernel (pthread_cond_timedwait)", "micro.kernel_wait_past",
     "open/read 19/close", "pass.floor_ns", Unit::time},
    {"Fader idle, CPU per second (ambxd -f 125, no frames)", "idle.daemon_cpu_ns_per_s",
     "bare loop: nice, clock read, timed wait", "idle.floor_cpu_ns_per_s", Unit::cpu_per_second},
    {"Fader idle tick, instructions (callgrind)", "idle.daemon_instructions", "bare loop's tick",
     "idle.floor_instructions", Unit::instructions},
    {"Fader tick, mean period over 10 s", "tick.mean_period_ns", "12.5 ms tick", "tick.target_ns",
     Unit::time},
    {"Fader tick, 99th-percentile lateness", "tick.p99_lateness_ns", "12.5 ms tick",
     "tick.target_ns", Unit::time},
    {"Frame latency, writer's write to 5th report, median", "latency.daemon_median_ns",
     "FIFO open/read/close round trip, median", "latency.floor_median_ns", Unit::time},
    {"Frame latency, writer's write to 5th report, p99", "latency.daemon_p99_ns",
     "FIFO open/read/close round trip, p99", "latency.floor_p99_ns", Unit::time},
    {"Frame latency, frame sources' writer (held until taken) to 5th report, median",
     "latency.frame_pipe_median_ns", "bare open/write/close to 5th report, median",
     "latency.daemon_median_ns", Unit::time},
    {"Frame latency, frame sources' writer (held until taken) to 5th report, p99",
     "latency.frame_pipe_p99_ns", "bare open/write/close to 5th report, p99",
     "latency.daemon_p99_ns", Unit::time},
    {"Frame sources' writer, CPU per frame (write, held until taken, close)",
     "latency.frame_pipe_cpu_ns", "bare write and close", "latency.bare_writer_cpu_ns", Unit::time},
    {"Peak RSS, ambxd -f 125 under ambx-virtual", "memory.emulated_daemon_kib",
     "C program linking libusb-0.1, idle, under ambx-virtual", "memory.emulated_floor_kib",
     Unit::kib},
    {"Peak RSS, ambxd -f 125 (stand-in build, no libusb)", "memory.daemon_kib",
     "C program linking libusb-0.1, idle", "memory.floor_kib", Unit::kib},
    {"Private memory, ambxd -f 125 (stand-in build, no libusb)", "memory.daemon_private_kib",
     "C program linking libusb-0.1, idle", "memory.floor_private_kib", Unit::kib},
    {"Stripped size, ambxd", "size.ambxd", "C program linking libusb-0.1", "size.floor",
     Unit::bytes},
    {"Stripped size, ambxctl", "size.ambxctl", "C program linking libusb-0.1", "size.floor",
     Unit::bytes},
    {"Stripped size, ambx-frame", "size.ambx-frame", "C program linking libusb-0.1", "size.floor",
     Unit::bytes},
    {"Stripped size, ambx-bridge", "size.ambx-bridge", "C program linking libusb-0.1", "size.floor",
     Unit::bytes},
    {"ambx-bridge, E1.31 datagram sent to frame read, median", "bridge.latency_median_ns",
     "bare UDP receive and pipe write, median", "bridge.floor_latency_median_ns", Unit::time},
    {"ambx-bridge, E1.31 datagram sent to frame read, p99", "bridge.latency_p99_ns",
     "bare UDP receive and pipe write, p99", "bridge.floor_latency_p99_ns", Unit::time},
    {"ambx-bridge idle, CPU per second (no input, reader waiting)", "bridge.idle_cpu_ns_per_s",
     "bare UDP receive loop, idle", "bridge.floor_idle_cpu_ns_per_s", Unit::cpu_per_second},
    {"ambx-bridge, CPU per second at 1,000 E1.31 packets/s", "bridge.load_cpu_ns_per_s",
     "bare UDP receive loop, same packets", "bridge.floor_load_cpu_ns_per_s", Unit::cpu_per_second},
    {"ambx-bridge, CPU per second at 1,000 E1.31 packets/s", "bridge.load_cpu_ns_per_s",
     "bare loop, epoll wait and receive, same packets", "bridge.floor_load_cpu_ns_per_s.epoll",
     Unit::cpu_per_second},
    {"ambx-bridge, CPU per second at 1,000 DDP packets/s of 480 LEDs",
     "bridge.ddp_load_cpu_ns_per_s", "ambx-bridge at 1,000 E1.31 packets/s",
     "bridge.load_cpu_ns_per_s", Unit::cpu_per_second},
    {"ambx-bridge, a light-server client reconnecting in a tight loop: CPU per second",
     "bridge.reconnect_cpu_ns_per_s", "bare accept and close loop, same client",
     "bridge.floor_reconnect_cpu_ns_per_s", Unit::cpu_per_second},
    {"ambx-bridge, connections per second of that client", "bridge.reconnect_per_s",
     "bare accept and close loop", "bridge.floor_reconnect_per_s", Unit::rate},
    {"ambx-bridge, HTTP on, no client: CPU per second", "bridge_http.idle_cpu_ns_per_s",
     "ambx-bridge, HTTP off", "bridge_http.floor_idle_cpu_ns_per_s", Unit::cpu_per_second},
    {"ambx-bridge, HTTP on, no client: wake-ups per second", "bridge_http.idle_wakeups_per_s",
     "ambx-bridge, HTTP off", "bridge_http.floor_idle_wakeups_per_s", Unit::rate},
    {"ambx-bridge, 1 events client, 50 colours/s: CPU per second",
     "bridge_http.events_cpu_ns_per_s", "ambx-bridge, HTTP off, same packets",
     "bridge_http.floor_events_cpu_ns_per_s", Unit::cpu_per_second},
    {"ambx-bridge, rainbow effect running: CPU per second", "bridge_http.effect_cpu_ns_per_s",
     "ambx-bridge, HTTP off, 50 E1.31 colours/s", "bridge_http.floor_events_cpu_ns_per_s",
     Unit::cpu_per_second},
    {"ambx-bridge, rainbow effect running: wake-ups per second", "bridge_http.effect_wakeups_per_s",
     "ambxd's frame pace", "bridge_http.frame_pace_per_s", Unit::rate},
    {"ambx-bridge, events delivered per second at 50 colours/s", "bridge_http.events_per_s",
     "the stream's limit", "bridge_http.event_limit_per_s", Unit::rate},
    {"ambx-bridge, page's first load (3 files, new connections), median",
     "bridge_http.page_load_ns", "3 answers of 404, median", "bridge_http.floor_page_load_ns",
     Unit::time},
    {"Stripped size, ambx-grab", "size.ambx-grab", "C program linking libusb-0.1", "size.floor",
     Unit::bytes},
    {"ambx-grab, CPU per second at 25 pictures/s of 160x90 raw", "grab.cpu_ns_per_s",
     "bare read of the same pictures and pipe write", "grab.floor_cpu_ns_per_s",
     Unit::cpu_per_second},
    {"ambx-grab, CPU per second at 25 pictures/s from a PipeWire node of 160x90",
     "pipewire.cpu_160x90_ns_per_s", "the same from a 160x90 raw stream", "grab.cpu_ns_per_s",
     Unit::cpu_per_second},
    {"ambx-grab, CPU per second at 25 pictures/s from a PipeWire node of 1920x1080",
     "pipewire.cpu_1080p_ns_per_s", "the same from a 160x90 raw stream", "grab.cpu_ns_per_s",
     Unit::cpu_per_second},
    {"ambx-grab, picture's last byte to frame read, median", "grab.latency_median_ns",
     "bare picture read and pipe write, median", "grab.floor_latency_median_ns", Unit::time},
    {"ambx-grab, picture's last byte to frame read, p99", "grab.latency_p99_ns",
     "bare picture read and pipe write, p99", "grab.floor_latency_p99_ns", Unit::time},
    {"fade_update, 15 channels mid-fade", "micro.fade_update", "finished fade (15-byte copy)",
     "micro.fade_update_finished", Unit::time},
    {"Frame decoding", "micro.decode_frame", "19-byte copy", "micro.copy_frame", Unit::time},
    {"Colour report built and written (ambx_set_light_color)", "micro.set_light_color",
     "stand-in's write alone", "micro.stand_in_write", Unit::time},
    {"ambx-grab: 1920x1080 letterboxed picture to five colours", "micro.analyse_picture_1080p",
     "the same strided read, no colour work", "micro.strided_read_1080p", Unit::time},
};

// Picks ns, µs or ms by the size of the value: 850 gives "850.0 ns", 12,500 gives "12.50 µs" and
// 12,500,000 gives "12.50 ms". Milliseconds are the largest step, so ten seconds would read
// "10000.00 ms".
std::string format_time(double ns)
{
    char text[32];
    // The limits are tested before rounding, so exactly 1000 is already "1.00 µs". A negative
    // value, which a lateness measured against a target can be, also lands here and stays in ns
    // whatever its size.
    if (ns < 1e3)
        snprintf(text, sizeof text, "%.1f ns", ns);
    else if (ns < 1e6)
        snprintf(text, sizeof text, "%.2f µs", ns / 1e3);
    else
        snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    return text;
}

// Both time units go through format_time, the second with "/s" added: 1,500,000 ns of CPU per
// second reads "1.50 ms/s".
std::string format(double value, Unit unit)
{
    char text[32];
    // Each enumerator either returns or fills the buffer. A new unit needs its own case here, or
    // the return below would read an uninitialised buffer.
    switch (unit) {
    case Unit::time: return format_time(value);
    case Unit::cpu_per_second: return format_time(value) + "/s";
    case Unit::rate: snprintf(text, sizeof text, "%.0f/s", value); break;
    case Unit::kib: snprintf(text, sizeof text, "%.0f KiB", value); break;
    case Unit::bytes: snprintf(text, sizeof text, "%.0f B", value); break;
    case Unit::instructions: snprintf(text, sizeof text, "%.0f", value); break;
    }
    return text;
}

// Returns a pointer so that a figure that is absent (null) stays distinct from one measured as 0.
// The pointer refers into the caller's figures and holds only while that entry exists.
const double *find(const Figures &figures, const char *name)
{
    const auto found = figures.find(name);
    return found == figures.end() ? nullptr : &found->second;
}

} // namespace

// Every row is printed, measured or not, so a partial run yields a table of the same shape.
void print_table(const Figures &figures, FILE *out)
{
    fprintf(out, "| Figure | Measured | Floor | Floor measured | Ratio |\n");
    // The colons right-align the three number columns. This line, the header and each row must
    // keep the same five cells.
    fprintf(out, "|---|---:|---|---:|---:|\n");
    for (const Row &row : rows) {
        const double *figure = find(figures, row.figure);
        const double *floor = find(figures, row.floor);
        const std::string measured = figure ? format(*figure, row.unit) : "–";
        const std::string floor_measured = floor ? format(*floor, row.unit) : "–";
        // The dash stays unless a ratio can be formed.
        char ratio[32] = "–";
        // A floor of 0 still prints in its own column but gives no ratio, which avoids a division
        // by zero. The ratio uses the unrounded values: 25,000 ns against 10,000 ns gives 2.50.
        // Above 1 means more than the floor, which is a cost for a time but a gain for passes per
        // second.
        if (figure && floor && *floor != 0) snprintf(ratio, sizeof ratio, "%.2f", *figure / *floor);
        fprintf(out, "| %s | %s | %s | %s | %s |\n", row.label, measured.c_str(), row.floor_label,
                floor_measured.c_str(), ratio);
    }
}

} // namespace ambx::bench
