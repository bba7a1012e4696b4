// Where a frame source's frames go: the pipe of ambxd, or a light server such
// as ambx-bridge that chooses among several sources. A source's loop keeps its
// own pacing and holds one of these without knowing which.
#pragma once

#include "protocol/pipe_protocol.h"

namespace ambx::frames {

enum class Delivery { written, stopped, failed };

class FrameSink {
  public:
    virtual ~FrameSink() = default;

    // Failures are reported on standard error.
    virtual Delivery deliver(const protocol::Frame &frame) = 0;
    // The source is done and hands the lights on: the pipe gets one black
    // frame, a light server loses this source from its list so that the
    // next one shows. After a stop (`stopped`) only a further stop cuts its
    // wait short.
    virtual Delivery sign_off(bool stopped) = 0;

    virtual unsigned long frames_written() const = 0;
    // For messages: the pipe's path, or the server's address.
    virtual const char *destination() const = 0;
};

} // namespace ambx::frames
