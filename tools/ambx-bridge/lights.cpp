#include "tools/ambx-bridge/lights.h"

namespace ambx::bridge {

// Triplets 1 to 3 are the ones ambxd shows: the left edge, the middle and the
// right edge, full height; 0 and 4 the upper quarters on either side.
const std::array<Light, frames::triplet_count> lights = {{
    {"topleft", 0, 50, 0, 50},
    {"left", 0, 100, 0, 20},
    {"centre", 0, 100, 20, 80},
    {"right", 0, 100, 80, 100},
    {"topright", 0, 50, 50, 100},
}};

std::optional<int> light_index(std::string_view name)
{
    for (int i = 0; i < frames::triplet_count; ++i)
        if (lights[i].name == name) return i;
    return std::nullopt;
}

} // namespace ambx::bridge
