// The five colours that every frame source computes and that one frame
// carries, triplet 0 first.
#pragma once

#include <array>
#include <cstdint>

namespace ambx::frames {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    friend bool operator==(const Rgb &, const Rgb &) = default;
};

constexpr int triplet_count = 5;
using Colours = std::array<Rgb, triplet_count>;

} // namespace ambx::frames
