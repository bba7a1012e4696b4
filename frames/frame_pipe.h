// Delivers frames to the reader of a named pipe the way ambxd takes them:
// one frame per opening, the end held until the reader has taken it
// (held_write_end.h).
#pragma once

#include "protocol/pipe_protocol.h"
#include "frames/held_write_end.h"
#include "frames/frame_sink.h"
#include "frames/result.h"

#include <cstdint>

namespace ambx::frames {

// How one try that never waits went.
enum class Attempt { written, no_reader, missing, not_a_pipe, failed };

class FramePipe final : public FrameSink {
  public:
    // `wait_ns` bounds the wait for a reader to open the pipe and take the frame.
    FramePipe(const char *path, int64_t wait_ns) : path_(path), wait_ns_(wait_ns) {}

    // Waits at most the time-out for a reader to take the frame; a failure
    // comes back with its message.
    //
    // Precondition: the program has called install_interruption(). The wait
    // for a reader is ended by its wake-up timer; without it a delivery that
    // finds no reader fails at once (saying that install_interruption()
    // never ran) instead of waiting for ever.
    Result<Delivery> deliver(const protocol::Frame &frame) override;
    // One black frame, so that the lights do not stay on colours whose
    // source has gone. After a stop too: a reader that is between two
    // openings when the stop comes must still get it, so it waits for one as
    // deliver does; only a further stop signal cuts that wait short.
    Result<Delivery> sign_off(bool stopped) override;

    // For an event loop, which must neither sleep nor block: writes only if
    // a reader has the pipe open now. Written means gone into the pipe: the
    // frame is in flight until settle() says what became of it, and nothing
    // new may be tried before. Any outcome but written carries the message
    // that says why, for the caller to print or not.
    Result<Attempt> try_deliver(const protocol::Frame &frame);
    const HeldWriteEnd &end() const { return end_; }
    // Counts a frame taken as written; taken while nothing is in flight.
    Handover settle(int64_t now_ns);
    // As settle(), waiting at most until the deadline.
    Handover settle_before(int64_t deadline_ns);

    unsigned long frames_written() const override { return frames_written_; }
    const char *path() const { return path_; }
    const char *destination() const override { return path_; }

  private:
    // Stops beyond the first `stops_before` end the wait for a reader.
    Result<Delivery> deliver_until(const protocol::Frame &frame, int64_t deadline_ns,
                                   int stops_before);
    Result<Delivery> unfinished(int stops_before);
    Handover counted(Handover handover);

    const char *path_;
    int64_t wait_ns_;
    HeldWriteEnd end_;
    unsigned long frames_written_ = 0;
};

} // namespace ambx::frames
