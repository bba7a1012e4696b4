// What the HTTP API answers, as JSON text.
#pragma once

#include "tools/ambx-bridge/effect_input.h"
#include "tools/ambx-bridge/scene.h"
#include "tools/ambx-bridge/state_publisher.h"

#include <span>
#include <string>
#include <string_view>

namespace ambx::bridge {

// {"lights": ["rrggbb" x5], "shown": sender or null, "sources": [...],
//  "settings": {...}, "reader": true, false or null}; ages counted up to
// `now_ns`.
std::string state_json(const HubState &state, int64_t now_ns);
// {"brightness": 1, ..., "idle": 5}
std::string settings_json(const Settings &settings);
// {"effects": [{"name", "summary", "parameters": {what it takes, at its
//  defaults}}], "running": {"name", "priority", "parameters"} or null}
std::string effects_json(const EffectInput &effect);
// {"scenes": [{"name", "effect" (a name) or "colours" (five), "priority"}]}
std::string scenes_json(std::span<const Scene> scenes);
// {"error": message, "field": field (when there is one)}
std::string error_json(std::string_view field, std::string_view message);
// {"ok":true}
std::string done_json();

} // namespace ambx::bridge
