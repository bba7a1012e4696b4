// ambx-grab: light that follows the picture. Reads pictures from a stream,
// the framebuffer or the X11 screen and writes five colours from regions of
// each into ambxd's pipe.
#include "frames/interruption.h"
#include "tools/ambx-grab/frame_output.h"
#include "tools/ambx-grab/grab_loop.h"
#include "tools/ambx-grab/options.h"
#include "tools/ambx-grab/show_regions.h"
#include "tools/ambx-grab/source_dispatch.h"
#include "tools/common/said.h"

#include <cstdio>

using namespace ambx::grab;

namespace {

int run_status(RunEnd end)
{
    switch (end) {
    case RunEnd::done: return 0;
    case RunEnd::stopped: return 0;
    case RunEnd::source_failed: return 1;
    case RunEnd::pipe_failed: return 1;
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const OptionScan scan = scan_options(argc, argv, options);
    if (scan != OptionScan::run) return ambx::tools::exit_status(scan);
    if (options.show_regions) {
        show_regions(options.analyser.regions, stdout);
        return 0;
    }
    if (!ambx::tools::said("ambx-grab", ambx::frames::install_interruption())) return 1;
    const std::unique_ptr<PictureSource> source = open_source(options);
    if (source == nullptr) return ambx::frames::stop_requested() ? 0 : 1;
    FrameOutput output(options);
    const RunEnd end =
        options.once ? run_once(options, *source, output) : run_grab(options, *source, output);
    return run_status(end);
}
