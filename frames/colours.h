// The five colours that every frame source computes and that one frame
// carries, triplet 0 first, under the names the frame sources use.
#pragma once

#include "protocol/pipe_protocol.h"

namespace ambx::frames {

using protocol::Colours;
using protocol::Rgb;
using protocol::triplet_count;

} // namespace ambx::frames
