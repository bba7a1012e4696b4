// The source `x11[:DISPLAY]`: the X11 screen or one window, copied by the X
// server into memory shared with this process (MIT-SHM), one copy a picture.
//
// ambx-grab's SOURCE dispatch calls open_x11(). Where libxcb was not found at
// build time (the small boxes) it says so and returns nullptr.
#pragma once

#include "tools/ambx-grab/picture_source.h"

#include <cstdint>
#include <memory>

namespace ambx::grab {

// display: as in $DISPLAY (":0"), or nullptr for $DISPLAY itself.
// window: an X window id, or 0 for the whole screen (the root window).
// Says why on standard error, starting with program, and returns nullptr
// when it cannot.
std::unique_ptr<PictureSource> open_x11(const char *program, const char *display, uint32_t window);

} // namespace ambx::grab
