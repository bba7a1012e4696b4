// What every picture source (a raw or PPM stream, the framebuffer, the X11
// screen) offers the grab loop.
#pragma once

#include "tools/ambx-grab/picture.h"

namespace ambx::grab {

enum class GrabResult { picture, end, failed };

class PictureSource {
  public:
    virtual ~PictureSource() = default;

    // The picture stays valid until the next grab. A source reports its own
    // failures on standard error before it returns failed.
    virtual GrabResult grab(Picture &picture) = 0;
};

} // namespace ambx::grab
