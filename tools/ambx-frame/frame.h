// The colour frame that ambxd takes from its pipe: 19 bytes, a 4-byte header
// that it never looks at, then five red-green-blue triplets. It shows
// triplets 1, 2 and 3 (C1, C2, C3) on its five lights; 0 and 4 reach no light.
#pragma once

#include "tools/ambx-frame/colour.h"

#include <cstddef>

namespace ambx_frame {

constexpr size_t frame_size = 19;
constexpr int triplet_count = 5;

struct Frame {
    uint8_t bytes[frame_size] = {};

    void set_triplet(int index, Rgb colour);
    Rgb triplet(int index) const;
};

// Three words are C1 C2 C3, with triplets 0 and 4 black; five words are
// triplets 0 to 4. Returns the first word that is no colour, or nullptr.
const char *frame_from_colours(const char *const *words, int count, Frame &frame);

} // namespace ambx_frame
