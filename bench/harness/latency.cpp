// From the writer's write to the fifth report of a direct-mode frame, against
// the same frames read by a reader that only opens, reads and closes. Both
// readers are separate processes woken by the writer, as on a box.
#include "bench/harness/figures.h"

#include "bench/harness/child.h"
#include "bench/harness/frame_writer.h"
#include "bench/harness/log_wait.h"
#include "daemon/pipe_loop.h"
#include "bench/harness/scratch.h"
#include "bench/harness/stats.h"

#include <string>
#include <vector>

namespace ambx::bench {
namespace {

constexpr int frames = 300;
constexpr auto frame_interval = std::chrono::milliseconds{3};
constexpr int repeats = 3;
constexpr uint32_t log_capacity = 4096;

struct Reader {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    uint32_t records_per_frame; // the record that ends a frame is the last of these
};

// One run: latencies in nanoseconds, empty when the run failed.
std::vector<double> run_frames(const Reader &reader, const std::string &log_path)
{
    ambx_bench_log *log = ambx_bench_log_create(log_path.c_str(), log_capacity);
    if (log == nullptr) return {};
    FrameWriter writer;
    Child child(reader.argv, reader.environment);

    std::vector<double> latencies;
    uint32_t base = 0;
    for (int k = 0; k < frames; ++k) {
        uint8_t frame[frame_size];
        fill_frame(frame, static_cast<uint8_t>(k));
        const int fd = writer.open_when_read();
        // Whatever the reader logged before its first frame (the daemon's
        // handshake) is done once it waits on the pipe.
        if (k == 0) base = ambx_bench_log_count(log);
        int64_t sent_ns = 0;
        if (!writer.write_and_close(fd, frame, sent_ns)) break;
        const uint32_t last = base + reader.records_per_frame * static_cast<uint32_t>(k + 1);
        if (!wait_for_records(log, last)) break;
        latencies.push_back(
            static_cast<double>(ambx_bench_log_record(log, last - 1)->ns - sent_ns));
        sleep_for(frame_interval);
    }
    child.stop();
    ambx_bench_log_close(log);
    if (latencies.size() != static_cast<size_t>(frames)) return {};
    return latencies;
}

void measure(const Reader &reader, const std::string &log_path, std::vector<double> &medians,
             std::vector<double> &p99s)
{
    const std::vector<double> latencies = run_frames(reader, log_path);
    if (latencies.empty()) return;
    medians.push_back(median(latencies));
    p99s.push_back(percentile(latencies, 0.99));
}

} // namespace

void measure_latency(const Programs &programs, Figures &figures)
{
    const std::string log_path = scratch_path("latency.log");
    const Reader daemon{{programs.ambxd_stub}, {"AMBX_STUB_LOG=" + log_path}, 5};
    const Reader floor{{programs.fifo_reader, pipe_path, log_path, std::to_string(frames)}, {}, 1};

    std::vector<double> daemon_medians, daemon_p99s, floor_medians, floor_p99s;
    for (int run = 0; run < repeats; ++run) {
        measure(floor, log_path, floor_medians, floor_p99s);
        measure(daemon, log_path, daemon_medians, daemon_p99s);
    }
    if (daemon_medians.empty() || floor_medians.empty()) return;
    figures["latency.daemon_median_ns"] = median(daemon_medians);
    figures["latency.daemon_p99_ns"] = median(daemon_p99s);
    figures["latency.floor_median_ns"] = median(floor_medians);
    figures["latency.floor_p99_ns"] = median(floor_p99s);
}

} // namespace ambx::bench
