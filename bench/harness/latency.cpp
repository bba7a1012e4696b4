// From the writer's write to the fifth report of a direct-mode frame, against
// the same frames read by a reader that only opens, reads and closes. Both
// readers are separate processes woken by the writer, as on a box. The
// frame sources' own writer, which holds its end until the frame is taken,
// is measured beside a bare open, write and close: its latency to the fifth
// report and its CPU per frame.
#include "bench/harness/figures.h"

#include "bench/harness/child.h"
#include "bench/harness/frame_writer.h"
#include "bench/harness/log_wait.h"
#include "daemon/pipe_loop.h"
#include "bench/harness/scratch.h"
#include "bench/harness/stats.h"
#include "frames/frame_pipe.h"
#include "frames/interruption.h"
#include "testing/report_log/report_log.h"

#include <time.h>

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

enum class Writer { bare, frame_pipe };

int64_t thread_cpu_ns()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Run {
    std::vector<double> latencies; // nanoseconds; empty when the run failed
    std::vector<double> cpu;       // the writer's, per frame
};

// `sent_ns` is taken before the write. The bare writer waits until the
// reader waits in its open; the frame sources' writer finds it there after
// the pause between frames, as ambxd is between frames.
bool write_frame(Writer kind, FrameWriter &writer, frames::FramePipe &pipe,
                 const uint8_t (&frame)[frame_size], int64_t &sent_ns, int64_t &cpu_ns)
{
    const int64_t cpu_before = thread_cpu_ns();
    bool written = false;
    if (kind == Writer::bare) {
        written = writer.write_and_close(writer.open_when_read(), frame, sent_ns);
    } else {
        protocol::Frame bytes;
        std::copy(std::begin(frame), std::end(frame), bytes.bytes);
        sent_ns = ambx_bench_now_ns();
        written = pipe.deliver(bytes).status == frames::Delivery::written;
    }
    cpu_ns = thread_cpu_ns() - cpu_before;
    return written;
}

// One run of `frames` frames.
Run run_frames(const Reader &reader, Writer kind, const std::string &log_path)
{
    ambx_bench_log *log = ambx_bench_log_create(log_path.c_str(), log_capacity);
    if (log == nullptr) return {};
    FrameWriter writer;
    frames::FramePipe pipe(pipe_path, 5'000'000'000);
    Child child(reader.argv, reader.environment);

    Run run;
    uint32_t base = 0;
    for (int k = 0; k < frames; ++k) {
        uint8_t frame[frame_size];
        fill_frame(frame, static_cast<uint8_t>(k));
        int64_t sent_ns = 0, cpu_ns = 0;
        if (k == 0) {
            // Whatever the reader logged before its first frame (the daemon's
            // handshake) is done once it waits on the pipe.
            const int fd = writer.open_when_read();
            base = ambx_bench_log_count(log);
            if (!writer.write_and_close(fd, frame, sent_ns)) break;
        } else if (!write_frame(kind, writer, pipe, frame, sent_ns, cpu_ns)) {
            break;
        }
        const uint32_t last = base + reader.records_per_frame * static_cast<uint32_t>(k + 1);
        if (!wait_for_records(log, last)) break;
        run.latencies.push_back(
            static_cast<double>(ambx_bench_log_record(log, last - 1)->ns - sent_ns));
        if (k > 0) run.cpu.push_back(static_cast<double>(cpu_ns));
        sleep_for(frame_interval);
    }
    child.stop();
    ambx_bench_log_close(log);
    if (run.latencies.size() != static_cast<size_t>(frames)) return {};
    return run;
}

struct Medians {
    std::vector<double> latency, p99, cpu;
};

void measure(const Reader &reader, Writer kind, const std::string &log_path, Medians &medians)
{
    const Run run = run_frames(reader, kind, log_path);
    if (run.latencies.empty()) return;
    medians.latency.push_back(median(run.latencies));
    medians.p99.push_back(percentile(run.latencies, 0.99));
    medians.cpu.push_back(median(run.cpu));
}

} // namespace

void measure_latency(const Programs &programs, Figures &figures)
{
    // The frame sources' writer waits for a reader with its wake-up timer.
    if (frames::install_interruption().status != true) return;
    const std::string log_path = scratch_path("latency.log");
    const Reader daemon{{programs.ambxd_stub}, {"AMBX_STUB_LOG=" + log_path}, 5};
    const Reader floor{{programs.fifo_reader, pipe_path, log_path, std::to_string(frames)}, {}, 1};

    Medians to_daemon, to_floor, from_frame_pipe;
    for (int run = 0; run < repeats; ++run) {
        measure(floor, Writer::bare, log_path, to_floor);
        measure(daemon, Writer::bare, log_path, to_daemon);
        measure(daemon, Writer::frame_pipe, log_path, from_frame_pipe);
    }
    if (to_daemon.latency.empty() || to_floor.latency.empty()) return;
    figures["latency.daemon_median_ns"] = median(to_daemon.latency);
    figures["latency.daemon_p99_ns"] = median(to_daemon.p99);
    figures["latency.floor_median_ns"] = median(to_floor.latency);
    figures["latency.floor_p99_ns"] = median(to_floor.p99);
    figures["latency.bare_writer_cpu_ns"] = median(to_daemon.cpu);
    if (from_frame_pipe.latency.empty()) return;
    figures["latency.frame_pipe_median_ns"] = median(from_frame_pipe.latency);
    figures["latency.frame_pipe_p99_ns"] = median(from_frame_pipe.p99);
    figures["latency.frame_pipe_cpu_ns"] = median(from_frame_pipe.cpu);
}

} // namespace ambx::bench
