// ambx-bench: measures what a frame and a fader tick cost, each figure beside
// the least its job needs, and prints one markdown table. Timings drift on a
// shared machine; the ratios are what to read.
#include "bench/harness/figures.h"

#include "daemon/pipe_loop.h"
#include "bench/harness/scratch.h"
#include "bench/harness/table.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const ambx::bench::Programs programs = {AMBXD,
                                        AMBXD_STUB,
                                        FLOOR_FIFO_READER,
                                        FLOOR_TICK_LOOP,
                                        FLOOR_LIBUSB_IDLE,
                                        SHIPPED_BINARIES,
                                        AMBX_VIRTUAL,
                                        AMBX_BRIDGE,
                                        FLOOR_UDP_TO_FIFO,
                                        FLOOR_TCP_ACCEPT_CLOSE,
                                        AMBX_GRAB,
                                        FLOOR_PICTURE_TO_FIFO};

// With names on the command line only those steps run.
template <typename Measure>
void step(const std::vector<std::string> &chosen, const char *name, Measure measure)
{
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), name) == chosen.end()) return;
    fprintf(stderr, "ambx-bench: %s\n", name);
    measure();
}

} // namespace

int main(int argc, char **argv)
{
    using namespace ambx::bench;

    // The bench makes and removes the pipe path many times over: whatever
    // else uses it would be disturbed, and would disturb the figures.
    struct stat existing;
    if (lstat(pipe_path, &existing) == 0) {
        fprintf(stderr, "ambx-bench: %s exists; something else is using it\n", pipe_path);
        return 1;
    }
    // A reader that dies must not take the writer with it.
    signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> chosen(argv + 1, argv + argc);
    Figures figures;
    step(chosen, "pass", [&] { measure_pass_cost(figures); });
    step(chosen, "micro", [&] { measure_micro(figures); });
    step(chosen, "latency", [&] { measure_latency(programs, figures); });
    step(chosen, "idle", [&] { measure_fader_idle(programs, figures); });
    step(chosen, "ticks", [&] { measure_tick_accuracy(programs, figures); });
    step(chosen, "memory", [&] { measure_memory(programs, figures); });
    step(chosen, "bridge", [&] { measure_bridge(programs, figures); });
#if AMBX_BRIDGE_HAS_HTTP
    step(chosen, "http", [&] { measure_bridge_http(programs, figures); });
#endif
    step(chosen, "grab", [&] { measure_grab(programs, figures); });
    step(chosen, "pipewire", [&] { measure_pipewire(programs, figures); });
    remove_scratch();

    print_table(figures, stdout);
    return 0;
}
