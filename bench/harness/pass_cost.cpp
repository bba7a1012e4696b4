// What one pass of the pipe loop costs in direct mode, against the bare
// open/read/close it cannot do without, and the fstat with which it tells a
// FIFO from what would make it spin. "/tmp/AMBXPIPE" is a regular file
// here, so every pass takes the same frame again without a writer, and the
// pass count is bounded by the stand-in: its last expected write removes the
// file, and the next open ends the loop.
#include "bench/harness/figures.h"

#include "driver/ambx_internal.h"
#include "bench/floors/open_read_close.h"
#include "daemon/pipe_loop.h"
#include "daemon/settings.h"
#include "bench/harness/stand_in_controller.h"
#include "bench/harness/stats.h"
#include "testing/usb_stub/usb_stub.h"

#include <fcntl.h>
#include <unistd.h>

namespace ambx::bench {
namespace {

constexpr long passes = 100000;
constexpr int repeats = 5;
constexpr int reports_per_pass = 5;

void write_frame_file()
{
    const uint8_t frame[frame_size] = {0xA5, 0,    0,    0,    1,    2,    3, 0x10, 0x20, 0xC8,
                                       0x30, 0x40, 0xFF, 0x50, 0x60, 0x70, 4, 5,    6};
    const int fd = open(pipe_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (write(fd, frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) unlink(pipe_path);
    close(fd);
}

void remove_pipe() { unlink(pipe_path); }

double per_pass(int64_t start_ns)
{
    return static_cast<double>(thread_cpu_ns() - start_ns) / passes;
}

double daemon_pass_ns()
{
    write_frame_file();
    stub_call_after_writes(stub_writes() + passes * reports_per_pass, remove_pipe);
    const int64_t start = thread_cpu_ns();
    // A regular file is not paced by a writer, so the daemon would wait a
    // tick after each pass; the wait costs no CPU and is left out.
    run_pipe_loop_on(pipe_path, [] {});
    const double cost = per_pass(start);
    stub_call_after_writes(0, nullptr);
    return cost;
}

// The same five writes a pass makes, with nothing around them.
double stand_in_pass_ns()
{
    usb_dev_handle *handle = ambx_controllers[active_controller].usb_handle;
    const char report[6] = {0x21, 0x0B, 0x03, 0x10, 0x20, 0x30};
    const int64_t start = thread_cpu_ns();
    for (long pass = 0; pass < passes; ++pass)
        for (int address = 0; address < reports_per_pass; ++address)
            usb_interrupt_write(handle, AMBX_OUT_ENDPOINT, report, sizeof report, AMBX_TIMEOUT_MS);
    return per_pass(start);
}

double floor_pass_ns(long (*floor)(const char *, long))
{
    write_frame_file();
    const int64_t start = thread_cpu_ns();
    floor(pipe_path, passes);
    const double cost = per_pass(start);
    remove_pipe();
    return cost;
}

} // namespace

void measure_pass_cost(Figures &figures)
{
    open_stand_in_controller();
    fader_switch = false;
    debug_switch = false;

    std::vector<double> daemon, stand_in, floor, checked_floor;
    // Interleaved, so that a noisy moment of the machine hits all alike.
    for (int run = 0; run < repeats; ++run) {
        floor.push_back(floor_pass_ns(ambx_floor_open_read_close));
        checked_floor.push_back(floor_pass_ns(ambx_floor_open_check_read_close));
        daemon.push_back(daemon_pass_ns());
        stand_in.push_back(stand_in_pass_ns());
    }
    const double stand_in_ns = median(stand_in);
    figures["pass.daemon_ns"] = median(daemon) - stand_in_ns;
    figures["pass.stand_in_ns"] = stand_in_ns;
    figures["pass.floor_ns"] = median(floor);
    figures["pass.checked_floor_ns"] = median(checked_floor);
    figures["pass.daemon_per_s"] = 1e9 / figures["pass.daemon_ns"];
    figures["pass.checked_floor_per_s"] = 1e9 / figures["pass.checked_floor_ns"];
}

} // namespace ambx::bench
