// What ambx-bridge's page and HTTP API cost: the bridge with its HTTP server
// on and no client, which must sleep as the bridge without it does (no CPU,
// no wake-up); one event-stream client while an E1.31 sender changes the
// colours faster than the stream may carry them, beside the same bridge with
// the HTTP server off under the same packets; and the page's first load (its
// three files on fresh connections), beside the server's smallest answer;
// and an effect that runs, beside the same bridge fed 50 colours a second.
#include "bench/harness/figures.h"

#include "bench/harness/child.h"
#include "bench/harness/pipe_reader.h"
#include "bench/harness/scratch.h"
#include "bench/harness/stats.h"
#include "testing/report_log/report_log.h"
#include "testing/e131_builder/e131_builder.h"
#include "testing/http_client/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ambx::bench {
namespace {

using namespace std::chrono_literals;

// Lets a new bridge bind its ports and finish its start-up before anything is counted.
constexpr auto settle = 300ms;
constexpr auto window = 5s;
constexpr auto packet_gap = 20ms; // 50 colours a second, twice what the stream carries
constexpr int page_loads = 50;
constexpr uint16_t e131_port = 25570;
constexpr uint16_t http_port = 25580;

std::vector<std::string> bridge_command(const Programs &programs, const std::string &pipe,
                                        bool http)
{
    return {programs.bridge,
            "--pipe",
            pipe,
            "--e131",
            std::to_string(e131_port),
            "--udp-raw",
            "off",
            "--ddp",
            "off",
            "--light-server",
            "off",
            "--http",
            http ? "127.0.0.1:" + std::to_string(http_port) : "off",
            "--hyperion-json",
            "off",
            "--idle",
            "0"};
}

// The times the process went to sleep of its own accord: each one a wake-up
// after it.
long voluntary_switches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The match is tried at the start of the line only, which keeps out the
    // nonvoluntary_ctxt_switches line. The label is 24 characters long, and stol skips the blank
    // space after it.
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

// Both values are rates over the time measured, so windows of slightly different length can be
// compared.
struct Use {
    double cpu_ns_per_s;
    double wakeups_per_s;
};

// Sends changing colours through the window when `sending`.
Use use_over_window(const Child &program, bool sending)
{
    // The socket is opened in both cases but used only when sending. The target port is the one
    // bridge_command gives the bridge.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(e131_port);
    const long switches_start = voluntary_switches(program.pid());
    const int64_t cpu_start = program.cpu_ns(), wall_start = ambx_bench_now_ns();
    const int64_t end = wall_start + std::chrono::nanoseconds(window).count();
    for (int k = 0; ambx_bench_now_ns() < end; ++k) {
        if (sending) {
            test::E131Fields fields;
            fields.sequence = static_cast<uint8_t>(k);
            // At most 250 packets fit into 5 s at 20 ms each, so the level does not wrap and each
            // packet brings a new colour.
            fields.slots.assign(15, static_cast<uint8_t>(k));
            const auto packet = test::e131_packet(fields);
            sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&address),
                   sizeof address);
        }
        // Without sending, one sleep spans the whole window and the loop ends after a single pass,
        // so the bench itself stays quiet too.
        std::this_thread::sleep_for(sending ? packet_gap : window);
    }
    close(fd);
    const double seconds = static_cast<double>(ambx_bench_now_ns() - wall_start) / 1e9;
    // Differences of the counters over the real duration: 10 switches in 5 s give 2 wake-ups a
    // second.
    return {static_cast<double>(program.cpu_ns() - cpu_start) / seconds,
            static_cast<double>(voluntary_switches(program.pid()) - switches_start) / seconds};
}

void measure_idle(const Programs &programs, Figures &figures)
{
    const std::string pipe = scratch_path("bridge-http-pipe");
    PipeReader reader(pipe);
    // Each bridge ends with its pass of the loop, which frees the E1.31 port for the next one. The
    // reader stays on the pipe through both.
    for (bool http : {true, false}) {
        Child bridge(bridge_command(programs, pipe, http));
        std::this_thread::sleep_for(settle);
        const Use idle = use_over_window(bridge, false);
        const std::string name = http ? "bridge_http." : "bridge_http.floor_";
        figures[name + "idle_cpu_ns_per_s"] = idle.cpu_ns_per_s;
        figures[name + "idle_wakeups_per_s"] = idle.wakeups_per_s;
    }
}

void measure_events(const Programs &programs, Figures &figures)
{
    const std::string pipe = scratch_path("bridge-http-pipe");
    PipeReader reader(pipe);
    {
        Child bridge(bridge_command(programs, pipe, true));
        std::this_thread::sleep_for(settle);
        // The client thread and this one share these two, hence the atomics: one tells the client
        // to end, the other carries its count back.
        std::atomic<bool> done{false};
        std::atomic<int> events{0};
        std::thread client([&] {
            test::EventStream stream(http_port);
            // The 200 ms limit on each wait brings the thread back to look at `done` even when no
            // event comes.
            while (!done)
                if (stream.next_event(200ms)) ++events;
        });
        // A second pause lets the client connect, and the count taken after it leaves out events
        // sent on connecting.
        std::this_thread::sleep_for(settle);
        const int events_before = events;
        const Use use = use_over_window(bridge, true);
        // Uses the nominal window: 125 events over 5 s give 25 a second.
        figures["bridge_http.events_per_s"] =
            (events - events_before) / std::chrono::duration<double>(window).count();
        figures["bridge_http.events_cpu_ns_per_s"] = use.cpu_ns_per_s;
        // The thread must be joined before this scope ends, because it uses `done` and `events` by
        // reference and destroying a joinable thread terminates the program.
        done = true;
        client.join();
    }
    Child bridge(bridge_command(programs, pipe, false));
    std::this_thread::sleep_for(settle);
    figures["bridge_http.floor_events_cpu_ns_per_s"] = use_over_window(bridge, true).cpu_ns_per_s;
    // A fixed number set beside the measured rate for comparison, not a measurement.
    figures["bridge_http.event_limit_per_s"] = 25;
}

// One load is the sum of its requests, made one after another. The first request without an answer
// ends the whole measurement with 0, whatever was gathered before.
double median_of_loads(const std::vector<std::string> &paths)
{
    std::vector<double> loads;
    for (int k = 0; k < page_loads; ++k) {
        const int64_t start = ambx_bench_now_ns();
        for (const std::string &path : paths) {
            test::HttpRequest request;
            request.path = path;
            // Only status 0 counts as failure; an error status is still an answer and is timed.
            if (test::http_exchange(http_port, request).status == 0) return 0;
        }
        loads.push_back(static_cast<double>(ambx_bench_now_ns() - start));
    }
    return median(loads);
}

// A rainbow changes the colours at every frame: the most an effect asks of
// the loop and the pipe.
void measure_effect(const Programs &programs, Figures &figures)
{
    const std::string pipe = scratch_path("bridge-http-pipe");
    PipeReader reader(pipe);
    Child bridge(bridge_command(programs, pipe, true));
    std::this_thread::sleep_for(settle);
    if (test::http_exchange(http_port,
                            test::json_request("POST", "/api/effect", R"({"name": "rainbow"})"))
            .status != 200)
        return;
    std::this_thread::sleep_for(settle);
    const Use running = use_over_window(bridge, false);
    figures["bridge_http.effect_cpu_ns_per_s"] = running.cpu_ns_per_s;
    figures["bridge_http.effect_wakeups_per_s"] = running.wakeups_per_s;
    figures["bridge_http.frame_pace_per_s"] = 80;
}

void measure_page_load(const Programs &programs, Figures &figures)
{
    const std::string pipe = scratch_path("bridge-http-pipe");
    PipeReader reader(pipe);
    Child bridge(bridge_command(programs, pipe, true));
    std::this_thread::sleep_for(settle);
    figures["bridge_http.page_load_ns"] = median_of_loads({"/", "/page.css", "/page.js"});
    // Three requests here as well, so that both figures hold the same number of exchanges and
    // differ by what is served.
    figures["bridge_http.floor_page_load_ns"] = median_of_loads({"/none", "/none", "/none"});
}

} // namespace

void measure_bridge_http(const Programs &programs, Figures &figures)
{
    measure_idle(programs, figures);
    measure_events(programs, figures);
    measure_effect(programs, figures);
    measure_page_load(programs, figures);
}

} // namespace ambx::bench
