// The command line of ambx-frame.
#pragma once

#include "protocol/pipe_protocol.h"
#include "protocol/pipe_protocol.h"
#include "frames/light_server_target.h"
#include "tools/common/option_scan.h"

#include <cstdint>

namespace ambx::frame {

enum class Mode { single, stdin_lines, demo, identify };

struct Options {
    Mode mode = Mode::single;
    const char *pipe_path = protocol::pipe_path;
    int64_t wait_ns = 10 * int64_t{1'000'000'000};
    int64_t frame_period_ns = 40'000'000; // 25 frames per second
    int64_t run_ns = -1;                  // --seconds; below zero when not given
    protocol::Frame frame;                // the one frame, or the colours to identify
    int first_triplet = 1;                // the triplets that the colours fill
    int last_triplet = 3;
    frames::LightServerTarget bridge; // --bridge, --priority
};

using tools::OptionScan;

// Prints the help, the version or what is wrong with the command line.
OptionScan scan_options(int argc, char **argv, Options &options);

} // namespace ambx::frame
