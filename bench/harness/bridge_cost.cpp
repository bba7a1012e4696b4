// What ambx-bridge costs: from an E1.31 datagram's sending to its frame's
// arrival in the pipe, its CPU while nothing comes, and its CPU under 1,000
// E1.31 packets a second; each beside a bare loop that receives datagrams and
// writes them into the pipe (or, under load, only receives them), and under
// load also beside that loop waiting in epoll before each receive. Then its
// CPU while a light-server client reconnects in a tight loop, beside a bare
// loop that accepts and closes each connection. Last its CPU under 1,000 DDP
// packets a second, beside its E1.31 figure.
#include "bench/harness/figures.h"

#include "bench/harness/child.h"
#include "bench/harness/pipe_reader.h"
#include "bench/harness/scratch.h"
#include "bench/harness/stats.h"
#include "testing/report_log/report_log.h"
#include "testing/ddp_builder/ddp_builder.h"
#include "testing/e131_builder/e131_builder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace ambx::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto settle = 300ms;
constexpr auto window = 3s;
constexpr int samples = 200;
// Past the bridge's least gap between frames (12.5 ms), so that every sample
// is written at once.
constexpr auto sample_interval = 20ms;
constexpr int64_t load_period_ns = 1'000'000; // 1,000 packets a second
constexpr uint16_t bridge_port = 25568;
constexpr uint16_t floor_port = 25569;
constexpr uint16_t waiting_floor_port = 25570;
constexpr uint16_t light_server_port = 25571;
constexpr uint16_t accept_floor_port = 25572;
constexpr uint16_t ddp_bridge_port = 25573;
// A connection that the listener's full queue holds back waits no longer.
constexpr int connect_bound_ms = 100;

// Shared by all packets sent from here, so the numbering runs on from one program to the next.
// Only the low byte goes out: 255 is followed by 0.
uint16_t sequence = 0;

std::vector<uint8_t> packet(uint8_t level)
{
    test::E131Fields fields;
    fields.sequence = static_cast<uint8_t>(++sequence);
    fields.slots.assign(15, level);
    return test::e131_packet(fields);
}

// A frame of 480 LEDs, as many as xLights sends in a packet, with push.
std::vector<uint8_t> ddp_packet(uint8_t level)
{
    test::DdpFields fields;
    fields.sequence = static_cast<uint8_t>(++sequence);
    fields.data.assign(3 * 480, level);
    return test::ddp_packet(fields);
}

// Owns one UDP socket for its lifetime and sends to a port on the loopback address.
class Sender {
  public:
    explicit Sender(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0))
    {
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address_.sin_port = htons(port);
    }
    ~Sender() { close(fd_); }
    void send(const std::vector<uint8_t> &bytes)
    {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&address_),
               sizeof address_);
    }

  private:
    int fd_;
    sockaddr_in address_{};
};

std::vector<std::string> bridge_command(const Programs &programs, const std::string &pipe)
{
    return {programs.bridge,
            "--pipe",
            pipe,
            "--e131",
            std::to_string(bridge_port),
            "--udp-raw",
            "off",
            "--ddp",
            "off",
            "--light-server",
            "off",
            "--http",
            "off",
            "--hyperion-json",
            "off",
            "--idle",
            "0"};
}

// Connects and closes at once, as often as it can within the window: the
// listener's CPU per second and the connections made per second.
void reconnect_in_a_loop(const Child &program, uint16_t port, const std::string &figure,
                         Figures &figures)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int64_t cpu_start = program.cpu_ns(), wall_start = ambx_bench_now_ns();
    const int64_t end = wall_start + std::chrono::nanoseconds(window).count();
    int connections = 0;
    while (ambx_bench_now_ns() < end) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        pollfd connected{fd, POLLOUT, 0};
        int error = -1;
        socklen_t size = sizeof error;
        if ((connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ||
             errno == EINPROGRESS) &&
            poll(&connected, 1, connect_bound_ms) == 1 &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            ++connections;
        close(fd);
    }
    const double wall = static_cast<double>(ambx_bench_now_ns() - wall_start);
    figures[figure + "_cpu_ns_per_s"] =
        static_cast<double>(program.cpu_ns() - cpu_start) * 1e9 / wall;
    figures[figure + "_per_s"] = connections * 1e9 / wall;
}

void measure_reconnects(const Programs &programs, Figures &figures)
{
    const std::string pipe = scratch_path("bridge-pipe");
    PipeReader reader(pipe);
    Child bridge({programs.bridge, "--pipe", pipe, "--e131", "off", "--udp-raw", "off", "--ddp",
                  "off", "--light-server", "127.0.0.1:" + std::to_string(light_server_port),
                  "--http", "off", "--hyperion-json", "off", "--idle", "0"});
    Child bare({programs.accept_close, std::to_string(accept_floor_port)});
    std::this_thread::sleep_for(settle);
    reconnect_in_a_loop(bridge, light_server_port, "bridge.reconnect", figures);
    reconnect_in_a_loop(bare, accept_floor_port, "bridge.floor_reconnect", figures);
}

// Returns one time in nanoseconds per sample, or nothing at all if a single frame fails to arrive.
// The reader comes before the program because the bare loop opens the pipe without waiting, which
// fails while nobody has it open for reading; being declared first, it also outlives the program.
std::vector<double> latencies(const std::vector<std::string> &argv, const std::string &pipe,
                              uint16_t port)
{
    PipeReader reader(pipe);
    Child program(argv);
    std::this_thread::sleep_for(settle);
    Sender sender(port);
    std::vector<double> found;
    for (int k = 0; k < samples; ++k) {
        // The count is taken before the packet goes out, so that a frame arriving at once is still
        // seen as a new one.
        const uint64_t before = reader.frames();
        const int64_t sent_ns = ambx_bench_now_ns();
        // With 200 samples the level runs from 0 to 199, so no two samples carry the same colours.
        sender.send(packet(static_cast<uint8_t>(k)));
        const int64_t arrived_ns = reader.frame_after(before);
        if (arrived_ns < 0) return {};
        found.push_back(static_cast<double>(arrived_ns - sent_ns));
        std::this_thread::sleep_for(sample_interval);
    }
    return found;
}

double cpu_per_second(const Child &program, bool load, uint16_t port,
                      std::vector<uint8_t> (*make)(uint8_t) = packet)
{
    Sender sender(port);
    const int64_t cpu_start = program.cpu_ns(), wall_start = ambx_bench_now_ns();
    const int64_t end = wall_start + std::chrono::nanoseconds(window).count();
    if (load) {
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int k = 0; ambx_bench_now_ns() < end; ++k) {
            sender.send(make(static_cast<uint8_t>(k)));
            next.tv_nsec += load_period_ns;
            if (next.tv_nsec >= 1'000'000'000) {
                next.tv_nsec -= 1'000'000'000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    } else {
        std::this_thread::sleep_for(window);
    }
    const int64_t wall = ambx_bench_now_ns() - wall_start;
    return static_cast<double>(program.cpu_ns() - cpu_start) * 1e9 / static_cast<double>(wall);
}

// The bridge with a reader on its pipe, as with ambxd running; the floor
// only receiving.
void measure_cpu(const Programs &programs, bool load, const char *figure, const char *floor,
                 Figures &figures)
{
    // The three programs run side by side but are measured one after the other, so each figure
    // covers a window of its own while the other two idle.
    const std::string pipe = scratch_path("bridge-pipe");
    PipeReader reader(pipe);
    Child bridge(bridge_command(programs, pipe));
    Child bare({programs.udp_to_fifo, std::to_string(floor_port), "-"});
    Child waiting({programs.udp_to_fifo, std::to_string(waiting_floor_port), "-", "epoll"});
    std::this_thread::sleep_for(settle);
    figures[figure] = cpu_per_second(bridge, load, bridge_port);
    figures[floor] = cpu_per_second(bare, load, floor_port);
    // The loop waiting in epoll is reported under load only, under the floor's name with ".epoll"
    // added.
    if (load)
        figures[std::string(floor) + ".epoll"] = cpu_per_second(waiting, load, waiting_floor_port);
}

void measure_ddp_load(const Programs &programs, Figures &figures)
{
    const std::string pipe = scratch_path("bridge-pipe");
    PipeReader reader(pipe);
    Child bridge({programs.bridge, "--pipe", pipe, "--e131", "off", "--udp-raw", "off", "--ddp",
                  std::to_string(ddp_bridge_port), "--light-server", "off", "--http", "off",
                  "--idle", "0"});
    std::this_thread::sleep_for(settle);
    figures["bridge.ddp_load_cpu_ns_per_s"] =
        cpu_per_second(bridge, true, ddp_bridge_port, ddp_packet);
}

} // namespace

void measure_bridge(const Programs &programs, Figures &figures)
{
    const std::string pipe = scratch_path("bridge-pipe");
    const auto bridge = latencies(bridge_command(programs, pipe), pipe, bridge_port);
    const auto bare =
        latencies({programs.udp_to_fifo, std::to_string(floor_port), pipe}, pipe, floor_port);
    if (!bridge.empty() && !bare.empty()) {
        figures["bridge.latency_median_ns"] = median(bridge);
        figures["bridge.latency_p99_ns"] = percentile(bridge, 0.99);
        figures["bridge.floor_latency_median_ns"] = median(bare);
        figures["bridge.floor_latency_p99_ns"] = percentile(bare, 0.99);
    }
    measure_cpu(programs, false, "bridge.idle_cpu_ns_per_s", "bridge.floor_idle_cpu_ns_per_s",
                figures);
    measure_cpu(programs, true, "bridge.load_cpu_ns_per_s", "bridge.floor_load_cpu_ns_per_s",
                figures);
    measure_reconnects(programs, figures);
    measure_ddp_load(programs, figures);
}

} // namespace ambx::bench
