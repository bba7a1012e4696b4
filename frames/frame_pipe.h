// Delivers frames to the reader of a named pipe the way ambxd takes them:
// one opening, one write of the whole frame, one close, for every frame.
#pragma once

#include "frames/frame.h"

#include <cstdint>

namespace ambx::frames {

enum class Delivery { written, stopped, failed };

class FramePipe {
  public:
    // `program` starts every message; `wait_ns` bounds the wait for a reader
    // to open the pipe; `pause_ns` is the least time from a close of the pipe
    // to its next opening.
    FramePipe(const char *program, const char *path, int64_t wait_ns, int64_t pause_ns)
        : program_(program), path_(path), wait_ns_(wait_ns), pause_ns_(pause_ns)
    {
    }

    // Waits at most the time-out for a reader; failures are reported on
    // standard error.
    Delivery deliver(const Frame &frame);
    // Only if a reader is waiting right now; silent when none is.
    void deliver_if_reader_waits(const Frame &frame);

    unsigned long frames_written() const { return frames_written_; }
    const char *path() const { return path_; }

  private:
    Delivery deliver_until(const Frame &frame, int64_t deadline_ns, bool quiet);

    const char *program_;
    const char *path_;
    int64_t wait_ns_;
    int64_t pause_ns_;
    int64_t keep_away_until_ns_ = 0; // on the monotonic clock
    unsigned long frames_written_ = 0;
};

} // namespace ambx::frames
