// The JSON bodies of the HTTP API's changes, read whole before anything
// changes: a body with any fault changes nothing, and the fault names the
// field it is in. Pure functions over the body's bytes, for the fuzzer.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-bridge/effect_input.h"
#include "tools/ambx-bridge/settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ambx::bridge {

// Priority 1 is the off's, which a mood colour never ties.
constexpr int mood_lowest_priority = 2;
constexpr int mood_highest_priority = 254;
constexpr double mood_longest_seconds = 86400;

constexpr double longest_transition_seconds = 3600;
constexpr double longest_sleep_minutes = 24 * 60;

struct MoodRequest {
    protocol::Colours colours{};
    int priority = mood_default_priority;
    int64_t duration_ns = 0;   // 0: until released
    int64_t transition_ns = 0; // a fade from what the lights show
};

struct BodyFault {
    std::string field; // empty for the body as a whole
    std::string message;

    bool none() const { return message.empty(); }
};

// {"colours": ["rrggbb"] or five of them, "priority": N, "seconds": S,
//  "transition": S}
BodyFault read_mood_request(std::string_view body, MoodRequest &mood);

// {"name": effect, "speed": S, "colours": ["rrggbb", "rrggbb"], "brightness": B,
//  "seed": N, "minutes": M, "priority": N, "seconds": S}: all but the name
// optional, the effect's own defaults for what is left out.
BodyFault read_effect_request(std::string_view body, EffectRun &run);

// Any of settings_keys with a number, on top of `settings`, which changes
// only when the whole body is sound.
BodyFault read_settings_change(std::string_view body, Settings &settings);

// The off's: empty, or {"transition": S}, a fade out.
BodyFault read_off_request(std::string_view body, int64_t &transition_ns);
// {"minutes": M}: the lights fade out over M minutes and stay off.
BodyFault read_sleep_request(std::string_view body, int64_t &duration_ns);

// {"name": N}, a scene's name.
BodyFault read_scene_request(std::string_view body, std::string &name);

// A body that carries nothing: empty, or an empty object.
BodyFault read_empty_request(std::string_view body);

} // namespace ambx::bridge
