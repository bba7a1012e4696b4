// Effects: the lights alive while no picture plays. Each one is a pure
// function from the time since it started (and its parameters) to the five
// colours, so that a test runs it on a clock of its own and the bridge's
// loop asks it for a frame only when it is about to write one: nothing runs
// between frames, and nothing at all while no effect is chosen.
//
// The room sees three places, left, middle and right (triplets 1 to 3);
// the top corners (triplets 0 and 4) repeat left and right.
#pragma once

#include "protocol/pipe_protocol.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace ambx::effects {

struct EffectParameters {
    double speed = 1;      // times the effect's own pace
    protocol::Rgb first{}; // the effect's main colour, where it has one
    protocol::Rgb second{};
    double brightness = 1; // 0 to 1
    uint32_t seed = 1;     // the same seed, the same flicker
    double minutes = 30;   // how long a sunrise takes
};

constexpr double slowest_speed = 0.1;
constexpr double fastest_speed = 10;
constexpr double longest_minutes = 24 * 60;

// Which parameters an effect looks at, for the lists that offer them.
enum Uses : unsigned {
    uses_speed = 1,
    uses_first = 2,
    uses_second = 4,
    uses_minutes = 8,
    uses_seed = 16,
};

struct EffectKind {
    const char *name; // as the API, the page and Home Assistant name it
    const char *summary;
    unsigned uses;
    EffectParameters defaults;
    protocol::Colours (*colours_at)(const EffectParameters &parameters, int64_t elapsed_ns);
};

std::span<const EffectKind> effect_kinds();
// nullptr for a name that is not an effect.
const EffectKind *find_effect(std::string_view name);

// The colours at `elapsed_ns`, at the parameters' brightness.
protocol::Colours effect_colours(const EffectKind &kind, const EffectParameters &parameters,
                                 int64_t elapsed_ns);

} // namespace ambx::effects
