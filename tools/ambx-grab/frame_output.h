// Where ambx-grab's frames go: into the pipe, or with --dry-run onto
// standard output as five RRGGBB words a line, for scripts and tests.
#pragma once

#include "frames/colours.h"
#include "frames/frame_pipe.h"
#include "tools/ambx-grab/options.h"

#include <cstdio>

namespace ambx::grab {

// The colours as five RRGGBB words and a line end.
void print_colours(const frames::Colours &colours, FILE *out);

class FrameOutput {
  public:
    explicit FrameOutput(const Options &options);

    frames::Delivery write(const frames::Colours &colours);
    // The last frame after a stop, which a further stop cuts short.
    frames::Delivery write_last(const frames::Colours &colours);

    unsigned long frames_written() const;

  private:
    bool dry_run_;
    frames::FramePipe pipe_;
    unsigned long printed_ = 0;
};

} // namespace ambx::grab
