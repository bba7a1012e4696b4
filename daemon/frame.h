// The colours that ambxd takes from a frame: triplets 1 to 3 (C1, C2, C3),
// the blue of the first two dimmed.
#pragma once

#include "protocol/pipe_protocol.h"

#include <cstdint>

using ambx::protocol::frame_size;

// The three colours a frame drives the lights with, packed 0x00RRGGBB.
struct FrameColours {
    uint32_t c1; // triplet 1, blue dimmed
    uint32_t c2; // triplet 2, blue dimmed
    uint32_t c3; // triplet 3

    // The colour of triplet 1, 2 or 3.
    uint32_t of_triplet(int triplet) const { return triplet == 1 ? c1 : triplet == 2 ? c2 : c3; }
};

// The blue of triplets 1 and 2 is taken down to 85 %, rounded down: the
// lights' blue is brighter than their red and green.
constexpr uint8_t dim_blue(uint8_t blue) { return static_cast<uint8_t>(85 * blue / 100); }

FrameColours decode_frame(const uint8_t (&frame)[frame_size]);
