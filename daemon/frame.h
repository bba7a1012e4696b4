// The colour frame a frame source writes into the pipe: a 4-byte header that
// nobody reads, then five red-green-blue triplets.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t frame_size = 19;

// The three colours a frame drives the lights with, packed 0x00RRGGBB.
struct FrameColours {
    uint32_t c1; // triplet 1, blue dimmed
    uint32_t c2; // triplet 2, blue dimmed
    uint32_t c3; // triplet 3
};

// The blue of triplets 1 and 2 is taken down to 85 %, rounded down: the
// lights' blue is brighter than their red and green.
constexpr uint8_t dim_blue(uint8_t blue) { return static_cast<uint8_t>(85 * blue / 100); }

FrameColours decode_frame(const uint8_t (&frame)[frame_size]);
