/*
 * Pairs each name with the screen region of the same index, so that a place in the table is also
 * the triplet index light_index returns, after an exact comparison.
 */
#include "tools/ambx-bridge/lights.h"

namespace ambx::bridge {

using protocol::screen_regions;

const std::array<Light, protocol::triplet_count> lights = {{
    {"topleft", screen_regions[0]},
    {"left", screen_regions[1]},
    {"centre", screen_regions[2]},
    {"right", screen_regions[3]},
    {"topright", screen_regions[4]},
}};

std::optional<int> light_index(std::string_view name)
{
    for (int i = 0; i < protocol::triplet_count; ++i)
        if (lights[i].name == name) return i;
    return std::nullopt;
}

} // namespace ambx::bridge
