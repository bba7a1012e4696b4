// The five lights as the bridge presents them to clients that compute colours
// themselves: one name per triplet of the frame, and the part of the picture
// that the triplet stands for, in percent, as ambx-grab samples it by default.
#pragma once

#include "frames/colours.h"

#include <array>
#include <optional>
#include <string_view>

namespace ambx::bridge {

struct Light {
    std::string_view name;
    // Percent of the picture, top to bottom and left to right.
    int top, bottom, left, right;
};

extern const std::array<Light, frames::triplet_count> lights;

// The triplet index of the light with this name.
std::optional<int> light_index(std::string_view name);

} // namespace ambx::bridge
