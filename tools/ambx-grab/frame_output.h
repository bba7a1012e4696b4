// Where ambx-grab's frames go: into the pipe, to ambx-bridge with --bridge,
// or with --dry-run onto standard output as five RRGGBB words a line, for
// scripts and tests.
#pragma once

#include "protocol/pipe_protocol.h"
#include "frames/frame_sink.h"
#include "tools/ambx-grab/options.h"

#include <cstdio>
#include <memory>

namespace ambx::grab {

// The colours as five RRGGBB words and a line end; false, with errno set,
// when they could not be written.
bool print_colours(const protocol::Colours &colours, FILE *out);

class FrameOutput {
  public:
    explicit FrameOutput(const Options &options);

    // What the sink has to say is printed here, after "ambx-grab: ". With
    // --dry-run a standard output that its reader closed (`| head -1`) ends
    // the grab as a stop does, since the reader has what it wanted; any
    // other failure to print is said and fails.
    frames::Delivery write(const protocol::Colours &colours);
    // The grab is over: the lights go black or to the bridge's next sender.
    frames::Delivery sign_off(bool stopped);

    unsigned long frames_written() const;

  private:
    frames::Delivery print(const protocol::Colours &colours);

    std::unique_ptr<frames::FrameSink> sink_; // none for --dry-run
    unsigned long printed_ = 0;
};

} // namespace ambx::grab
