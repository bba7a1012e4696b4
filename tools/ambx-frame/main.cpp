// ambx-frame: a frame source for ambxd. Writes colour frames into its named
// pipe, or sends them to ambx-bridge: one frame, the lines of standard input,
// a demo animation, or each colour in turn.
#include "frames/frame_pipe.h"
#include "frames/interruption.h"
#include "frames/light_server_client.h"
#include "tools/ambx-frame/modes.h"
#include "tools/ambx-frame/options.h"
#include "tools/common/said.h"

#include <cstdio>
#include <memory>

using namespace ambx::frame;
using namespace ambx::frames;

namespace {

// Only one frame on its own waits for the bridge; a source that runs on goes
// on without it.
std::unique_ptr<FrameSink> sink_for(const Options &options)
{
    if (!options.bridge.on) return std::make_unique<FramePipe>(options.pipe_path, options.wait_ns);
    const bool one_frame = options.mode == Mode::single && options.run_ns < 0;
    return std::make_unique<LightServerClient>(
        options.bridge, one_frame ? options.wait_ns : LightServerClient::runs_on);
}

int run_status(RunEnd end)
{
    switch (end) {
    case RunEnd::done: return 0;
    case RunEnd::pipe_failed: return 1;
    case RunEnd::bad_input: return 2;
    case RunEnd::stopped: return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const OptionScan scan = scan_options(argc, argv, options);
    if (scan != OptionScan::run) return ambx::tools::exit_status(scan);
    if (!ambx::tools::said("ambx-frame", install_interruption())) return 1;

    const std::unique_ptr<FrameSink> sink = sink_for(options);
    const RunEnd end = run_mode(options, *sink);
    disarm_wakeup();
    printf("ambx-frame: %lu frame%s written to %s\n", sink->frames_written(),
           sink->frames_written() == 1 ? "" : "s", sink->destination());
    fflush(stdout);
    if (stop_requested()) reraise_stop_signal();
    return run_status(end);
}
