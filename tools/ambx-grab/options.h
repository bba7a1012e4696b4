// The command line of ambx-grab.
#pragma once

#include "protocol/pipe_protocol.h"
#include "frames/calibration.h"
#include "frames/light_server_target.h"
#include "tools/ambx-grab/framebuffer_layout.h"
#include "tools/ambx-grab/picture.h"
#include "tools/ambx-grab/picture_analyser.h"
#include "tools/common/option_scan.h"

#include <cstdint>

namespace ambx::grab {

enum class SourceKind { raw, ppm, framebuffer, x11, pipewire, portal };

struct Options {
    SourceKind source = SourceKind::raw;
    const char *source_path = nullptr; // raw/ppm: PATH or "-"; fb: the device; x11: the display;
                                       // pipewire: the node
    const char *pipe_path = protocol::pipe_path;
    int64_t wait_ns = 10'000'000'000;
    int width = 0; // --size; 0 when not given
    int height = 0;
    PixelFormat format;                 // --format, rgb24 by default
    const char *fb_geometry = nullptr;  // --fb-geometry, as typed
    FramebufferLayout fb_layout;        // --fb-geometry, read
    uint32_t window = 0;                // --window; 0: the root window
    const char *portal_token = nullptr; // --portal-token; nullptr: under $XDG_STATE_HOME
    bool keep_trying = false;
    AnalyserSettings analyser;
    int64_t smooth_ns = 0;
    int64_t grab_period_ns = 40'000'000; // --fps 25
    int64_t delay_ns = 0;
    bool keep = false;
    bool once = false;
    bool dry_run = false;
    bool show_regions = false;
    frames::Calibration calibration;
    frames::LightServerTarget bridge; // --bridge, --priority
};

using tools::OptionScan;

// Prints the help, the version or what is wrong with the command line.
OptionScan scan_options(int argc, char **argv, Options &options);

} // namespace ambx::grab
