// Where a frame source's frames go: the pipe of ambxd, or a light server such
// as ambx-bridge that chooses among several sources. A source's loop keeps its
// own pacing and holds one of these without knowing which.
#pragma once

#include "protocol/pipe_protocol.h"
#include "frames/result.h"

namespace ambx::frames {

// pending: the delivery goes on, and hands over its news first so that the
// program can say it at once; deliver the same frame again to go on. Only a
// delivery that waits for a light server to take one frame returns it.
// dropped: the frame went nowhere, and the source goes on; only a source
// that runs on without its light server gets it, while the server is away.
enum class Delivery { written, stopped, failed, pending, dropped };

class FrameSink {
  public:
    virtual ~FrameSink() = default;

    // A failure comes back with its message; a delivery may also bring news
    // for the program to print (a server lost, reached again).
    virtual Result<Delivery> deliver(const protocol::Frame &frame) = 0;
    // The source is done and hands the lights on: the pipe gets one black
    // frame, a light server loses this source from its list so that the
    // next one shows. After a stop (`stopped`) only a further stop cuts its
    // wait short. Failed when the last frame was not delivered: no black in
    // the pipe, or the light server did not take the source's last colours.
    virtual Result<Delivery> sign_off(bool stopped) = 0;

    virtual unsigned long frames_written() const = 0;
    // For messages: the pipe's path, or the server's address.
    virtual const char *destination() const = 0;
};

} // namespace ambx::frames
