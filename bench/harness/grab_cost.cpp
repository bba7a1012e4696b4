// What ambx-grab costs on the stream it is made for: 160x90 raw pictures at
// 25 a second, as ffmpeg scales a film down for it. From a picture's last
// byte written into the stream to its frame's arrival in the pipe, and the
// CPU it takes per second; each beside a bare loop that reads the same
// pictures and writes 19 bytes of each into the pipe.
#include "bench/harness/figures.h"

#include "bench/harness/child.h"
#include "bench/harness/pipe_reader.h"
#include "bench/harness/scratch.h"
#include "bench/harness/stats.h"
#include "testing/report_log/report_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ambx::bench {
namespace {

using namespace std::chrono_literals;

constexpr int width = 160;
constexpr int height = 90;
constexpr size_t picture_size = width * height * 3;
constexpr auto settle = 300ms;
constexpr int samples = 100;
// Past ambx-grab's grab period at its default 25 pictures a second, so that
// every picture is read as soon as it is whole.
constexpr auto sample_interval = 50ms;
constexpr int64_t picture_period_ns = 40'000'000; // 25 pictures a second
constexpr auto window = 4s;

// A picture of one grey level; each sample changes the level, so that every
// picture gives a frame.
class PictureStream {
  public:
    explicit PictureStream(const std::string &path) : picture_(picture_size)
    {
        fd_ = open(path.c_str(), O_WRONLY); // waits for the reader
    }
    ~PictureStream()
    {
        if (fd_ >= 0) close(fd_);
    }
    bool write_picture(uint8_t level)
    {
        std::fill(picture_.begin(), picture_.end(), level);
        return fd_ >= 0 && write(fd_, picture_.data(), picture_.size()) ==
                               static_cast<ssize_t>(picture_.size());
    }

  private:
    std::vector<uint8_t> picture_;
    int fd_ = -1;
};

std::vector<std::string> grab_command(const Programs &programs, const std::string &stream,
                                      const std::string &pipe)
{
    return {programs.grab, "--size", "160x90", "--pipe", pipe, "raw:" + stream};
}

std::vector<std::string> floor_command(const Programs &programs, const std::string &stream,
                                       const std::string &pipe)
{
    return {programs.picture_to_fifo, std::to_string(picture_size), stream, pipe};
}

using Command = std::vector<std::string> (*)(const Programs &, const std::string &,
                                             const std::string &);

// The program between a stream of pictures and a pipe reader, running and
// settled; the stream's FIFO goes with it.
struct PictureRoad {
    PictureRoad(const Programs &programs, Command command)
        : stream(made_fifo(scratch_path("grab-stream"))), pipe(scratch_path("grab-pipe")),
          reader(pipe), program(command(programs, stream, pipe)), pictures(stream)
    {
        std::this_thread::sleep_for(settle);
    }
    ~PictureRoad() { unlink(stream.c_str()); }

    static std::string made_fifo(const std::string &path)
    {
        mkfifo(path.c_str(), 0600);
        return path;
    }

    const std::string stream;
    const std::string pipe;
    PipeReader reader;
    Child program;
    PictureStream pictures;
};

// A pipe write of a picture that fits the pipe's buffer returns once its
// last byte is in: the moment the picture has arrived for the reader.
std::vector<double> latencies(const Programs &programs, Command command)
{
    PictureRoad road(programs, command);
    std::vector<double> found;
    for (int k = 0; k < samples; ++k) {
        const uint64_t before = road.reader.frames();
        if (!road.pictures.write_picture(static_cast<uint8_t>(k % 2 == 0 ? k : 255 - k))) return {};
        const int64_t written_ns = ambx_bench_now_ns();
        const int64_t arrived_ns = road.reader.frame_after(before);
        if (arrived_ns < 0) return {};
        found.push_back(static_cast<double>(arrived_ns - written_ns));
        std::this_thread::sleep_for(sample_interval);
    }
    return found;
}

double cpu_per_second(const Programs &programs, Command command)
{
    PictureRoad road(programs, command);
    const int64_t cpu_start = road.program.cpu_ns(), wall_start = ambx_bench_now_ns();
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int k = 0; ambx_bench_now_ns() - wall_start < std::chrono::nanoseconds(window).count();
         ++k) {
        if (!road.pictures.write_picture(static_cast<uint8_t>(k))) return -1;
        next.tv_nsec += picture_period_ns;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    const int64_t wall = ambx_bench_now_ns() - wall_start;
    return static_cast<double>(road.program.cpu_ns() - cpu_start) * 1e9 / wall;
}

} // namespace

void measure_grab(const Programs &programs, Figures &figures)
{
    const auto grab = latencies(programs, grab_command);
    const auto bare = latencies(programs, floor_command);
    if (!grab.empty() && !bare.empty()) {
        figures["grab.latency_median_ns"] = median(grab);
        figures["grab.latency_p99_ns"] = percentile(grab, 0.99);
        figures["grab.floor_latency_median_ns"] = median(bare);
        figures["grab.floor_latency_p99_ns"] = percentile(bare, 0.99);
    }
    const double grab_cpu = cpu_per_second(programs, grab_command);
    const double bare_cpu = cpu_per_second(programs, floor_command);
    if (grab_cpu >= 0 && bare_cpu >= 0) {
        figures["grab.cpu_ns_per_s"] = grab_cpu;
        figures["grab.floor_cpu_ns_per_s"] = bare_cpu;
    }
}

} // namespace ambx::bench
