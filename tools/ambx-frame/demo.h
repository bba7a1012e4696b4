// The demo animation: a rainbow spread over the five triplets that turns
// slowly, with a wave of brightness running across it.
#pragma once

#include "tools/ambx-frame/frame.h"

#include <cstdint>

namespace ambx_frame {

// The same time always gives the same frame, so the animation stays smooth
// whatever the frame rate.
Frame demo_frame(int64_t elapsed_ms);

} // namespace ambx_frame
