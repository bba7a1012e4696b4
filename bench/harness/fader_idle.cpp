// What the fader costs while no frame comes: `ambxd -f 125` with the main
// thread blocked in its open of the FIFO, against a loop that makes only the
// calls a tick must make. CPU time per second from the scheduler's own
// accounting, and instructions per tick from callgrind, which a noisy machine
// cannot disturb.
#include "bench/harness/figures.h"

#include "bench/harness/callgrind.h"
#include "bench/harness/child.h"
#include "bench/harness/frame_writer.h"
#include "testing/report_log/report_log.h"
#include "bench/harness/stats.h"

#include <string>
#include <vector>

namespace ambx::bench {
namespace {

constexpr auto settle = std::chrono::milliseconds{300};
constexpr auto window = std::chrono::seconds{3};
constexpr int repeats = 3;

double per_second(int64_t cpu_ns, int64_t wall_ns)
{
    return static_cast<double>(cpu_ns) * 1e9 / static_cast<double>(wall_ns);
}

// Both run at once, so that they share whatever else the machine is doing.
// Returns false when the daemon has no fader thread to measure.
bool measure_cpu(const Programs &programs, std::vector<double> &daemon, std::vector<double> &floor)
{
    FrameWriter no_frames;
    Child ambxd({programs.ambxd_stub, "-f", "125"});
    Child ticks({programs.tick_loop, "0"});
    sleep_for(settle);
    if (ambxd.thread_count() < 2) return false;

    const int64_t ambxd_start = ambxd.cpu_ns(), ticks_start = ticks.cpu_ns();
    const int64_t wall_start = ambx_bench_now_ns();
    sleep_for(window);
    const int64_t wall = ambx_bench_now_ns() - wall_start;
    daemon.push_back(per_second(ambxd.cpu_ns() - ambxd_start, wall));
    floor.push_back(per_second(ticks.cpu_ns() - ticks_start, wall));
    return true;
}

void measure_instructions(const Programs &programs, Figures &figures)
{
    FrameWriter no_frames;
    const double daemon = idle_instructions_per_tick(
        {programs.ambxd_stub, "-f", "125"}, "*fader_thread_main*", CallgrindRun::until_stopped);
    const double floor =
        idle_instructions_per_tick({programs.tick_loop}, "run_ticks", CallgrindRun::counted_ticks);
    if (daemon > 0 && floor > 0) {
        figures["idle.daemon_instructions"] = daemon;
        figures["idle.floor_instructions"] = floor;
    }
}

} // namespace

void measure_fader_idle(const Programs &programs, Figures &figures)
{
    std::vector<double> daemon, floor;
    for (int run = 0; run < repeats; ++run)
        if (!measure_cpu(programs, daemon, floor)) return;
    figures["idle.daemon_cpu_ns_per_s"] = median(daemon);
    figures["idle.floor_cpu_ns_per_s"] = median(floor);
    measure_instructions(programs, figures);
}

} // namespace ambx::bench
