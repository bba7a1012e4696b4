// The demo animation: a rainbow spread over the five triplets that turns
// slowly, with a wave of brightness running across it.
#pragma once

#include "protocol/pipe_protocol.h"
#include "protocol/pipe_protocol.h"

#include <cstdint>

namespace ambx::frame {

// The same time always gives the same frame, so the animation stays smooth
// whatever the frame rate.
protocol::Frame demo_frame(int64_t elapsed_ms);

} // namespace ambx::frame
