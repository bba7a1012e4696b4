// The part of the picture that each triplet's colour comes from.
#pragma once

#include "frames/colours.h"

#include <array>
#include <string_view>

namespace ambx::grab {

// A rectangle in fractions of the picture left after its black bars: x from
// the left edge, y from the top, 0 to 1, with x0 < x1 and y0 < y1.
struct Region {
    double x0 = 0;
    double y0 = 0;
    double x1 = 1;
    double y1 = 1;

    friend bool operator==(const Region &, const Region &) = default;
};

using Regions = std::array<Region, frames::triplet_count>;

// The lights beside a screen: the two top corners, the left edge, the whole
// middle and the right edge.
constexpr Regions default_regions{{
    {0.0, 0.0, 0.5, 0.5},
    {0.0, 0.0, 0.2, 1.0},
    {0.2, 0.0, 0.8, 1.0},
    {0.8, 0.0, 1.0, 1.0},
    {0.5, 0.0, 1.0, 0.5},
}};

// Reads "X0,Y0,X1,Y1". Returns nullptr and sets region when text is one,
// else says what is wrong with it (a phrase to put after the option's name).
const char *parse_region(std::string_view text, Region &region);

} // namespace ambx::grab
