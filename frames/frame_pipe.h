// Delivers frames to the reader of a named pipe the way ambxd takes them:
// one opening, one write of the whole frame, one close, for every frame.
#pragma once

#include "protocol/pipe_protocol.h"
#include "frames/frame_sink.h"

#include <cstdint>

namespace ambx::frames {

// How one try that never waits went.
enum class Attempt { written, no_reader, missing, not_a_pipe, failed };

class FramePipe final : public FrameSink {
  public:
    // `program` starts every message; `wait_ns` bounds the wait for a reader
    // to open the pipe; `pause_ns` is the least time from a close of the pipe
    // to its next opening.
    FramePipe(const char *program, const char *path, int64_t wait_ns, int64_t pause_ns)
        : program_(program), path_(path), wait_ns_(wait_ns), pause_ns_(pause_ns)
    {
    }

    // Waits at most the time-out for a reader; failures are reported on
    // standard error. The wait is ended by the wake-up timer, so the program
    // must have called install_interruption() first; without it a delivery
    // that finds no reader fails at once instead of waiting for ever.
    Delivery deliver(const protocol::Frame &frame) override;
    // One black frame, so that the lights do not stay on colours whose
    // source has gone. After a stop too: a reader that is between two
    // openings when the stop comes must still get it, so it waits for one as
    // deliver does; only a further stop signal cuts that wait short.
    Delivery sign_off(bool stopped) override;

    // For an event loop, which must neither sleep nor block: writes only if
    // a reader has the pipe open now and the pause after the last close is
    // over (no_reader until ready_ns()). Prints nothing; report() says why
    // an attempt failed.
    Attempt try_deliver(const protocol::Frame &frame);
    int64_t ready_ns() const { return keep_away_until_ns_; }
    void report(Attempt attempt) const;

    unsigned long frames_written() const override { return frames_written_; }
    const char *path() const { return path_; }
    const char *destination() const override { return path_; }

  private:
    // Stops beyond the first `stops_before` end the wait for a reader.
    Delivery deliver_until(const protocol::Frame &frame, int64_t deadline_ns, int stops_before);
    // Writes into an opened pipe and closes it; false with errno set.
    bool write_and_close(int fd, const protocol::Frame &frame);

    const char *program_;
    const char *path_;
    int64_t wait_ns_;
    int64_t pause_ns_;
    int64_t keep_away_until_ns_ = 0; // on the monotonic clock
    unsigned long frames_written_ = 0;
    int last_error_ = 0; // of the last failed attempt
};

} // namespace ambx::frames
