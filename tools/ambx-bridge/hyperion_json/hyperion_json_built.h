// Whether this build has Hyperion's JSON API, and where it listens by default.
#pragma once

#include <cstdint>

namespace ambx::bridge {

// Hyperion's own port for it, where Home Assistant and hyperion-remote look.
constexpr uint16_t hyperion_json_port = 19444;

bool hyperion_json_built();

} // namespace ambx::bridge
