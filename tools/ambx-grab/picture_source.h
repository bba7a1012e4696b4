// What every picture source (a raw or PPM stream, the framebuffer, the X11
// screen) offers the grab loop.
#pragma once

#include "tools/ambx-grab/picture.h"

namespace ambx::grab {

// idle: a source that blocks (a stream waiting for its next bytes) was
// woken by the wake-up timer of frames/interruption.h before a picture was
// whole; the loop does what is due and calls grab again, which goes on
// where it stopped. Sources that never block never return it.
// skipped: no picture this time, but the source goes on (a window that
// cannot be copied while it is minimised); the loop tries at its next turn.
enum class GrabResult { picture, end, failed, idle, skipped };

class PictureSource {
  public:
    virtual ~PictureSource() = default;

    // The picture stays valid until the next grab. A source reports its own
    // failures on standard error before it returns failed.
    virtual GrabResult grab(Picture &picture) = 0;
};

} // namespace ambx::grab
