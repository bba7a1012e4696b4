// What ambx-grab costs following a PipeWire node at 25 pictures a second,
// beside its cost on the 160x90 raw stream: a node of 160x90 (a producer
// that scaled for it, as a compositor does when asked) and one of a whole
// 1920x1080 screen that nobody scaled, of which the analyser reads only its
// strided samples from the shared memory. The PipeWire stack is the tests'
// own: a private session bus, PipeWire and WirePlumber, GStreamer's test
// pattern as the node. The producer's CPU is its own and not counted.
#include "bench/harness/figures.h"

#include "bench/harness/child.h"
#include "bench/harness/pipe_reader.h"
#include "bench/harness/scratch.h"
#include "testing/report_log/report_log.h"
#include "testing/pipewire_session/pipewire_session.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace ambx::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto settle = 500ms;
constexpr auto window = 4s;

struct NodeSize {
    const char *caps;
    const char *figure;
};

constexpr NodeSize sizes[] = {
    {"format=BGRx,width=160,height=90", "pipewire.cpu_160x90_ns_per_s"},
    {"format=BGRx,width=1920,height=1080", "pipewire.cpu_1080p_ns_per_s"},
};

} // namespace

void measure_pipewire(const Programs &programs, Figures &figures)
{
    if (std::string(PIPEWIRE_DAEMON).empty() || std::string(WIREPLUMBER).empty() ||
        std::string(GST_LAUNCH).empty()) {
        fputs("bench: no PipeWire, WirePlumber or GStreamer: no PipeWire figures\n", stderr);
        return;
    }
    test::PipeWireSession session({DBUS_DAEMON, PIPEWIRE_DAEMON, WIREPLUMBER, PW_CLI, GST_LAUNCH});
    if (!session.failure().empty()) {
        fprintf(stderr, "bench: %s\n", session.failure().c_str());
        return;
    }
    int n = 0;
    for (const NodeSize &size : sizes) {
        const std::string node = "ambx-bench-" + std::to_string(n++);
        const auto producer = session.publish(node, size.caps, 0x3366cc);
        if (!producer) continue;
        const std::string pipe = scratch_path("pipewire-pipe");
        PipeReader reader(pipe);
        Child grab({programs.grab, "--pipe", pipe, "pipewire:" + node}, session.environment());
        sleep_for(settle);
        const int64_t cpu_start = grab.cpu_ns(), wall_start = ambx_bench_now_ns();
        sleep_for(window);
        const int64_t wall = ambx_bench_now_ns() - wall_start;
        figures[size.figure] = static_cast<double>(grab.cpu_ns() - cpu_start) * 1e9 / wall;
        grab.stop();
    }
}

} // namespace ambx::bench
