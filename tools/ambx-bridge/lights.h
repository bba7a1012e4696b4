// The five lights as the bridge presents them to clients that compute colours
// themselves: one name per triplet of the frame, and the part of the picture
// that the triplet stands for, as ambx-grab samples it by default.
#pragma once

#include "protocol/pipe_protocol.h"

#include <array>
#include <optional>
#include <string_view>

namespace ambx::bridge {

struct Light {
    std::string_view name;
    protocol::Region region;
};

extern const std::array<Light, protocol::triplet_count> lights;

// The triplet index of the light with this name.
std::optional<int> light_index(std::string_view name);

} // namespace ambx::bridge
