// The colour frame that ambxd takes from its pipe: 19 bytes, a 4-byte header
// that it never looks at, then five red-green-blue triplets. It shows
// triplets 1, 2 and 3 (C1, C2, C3) on its five lights; 0 and 4 reach no light.
#pragma once

#include "frames/colours.h"

#include <cstddef>

namespace ambx::frames {

constexpr size_t frame_size = 19;

struct Frame {
    uint8_t bytes[frame_size] = {};

    void set_triplet(int index, Rgb colour);
    Rgb triplet(int index) const;
};

Frame frame_of(const Colours &colours);

} // namespace ambx::frames
