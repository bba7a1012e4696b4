// A sunrise for waking up: from dark through deep red, orange and warm
// white to daylight, over the minutes given, then daylight until released.
#include "effects/colour_maths.h"
#include "effects/effect_functions.h"

#include <algorithm>
#include <array>

namespace ambx::effects {
namespace {

struct Stage {
    double at; // share of the sunrise
    protocol::Rgb colour;
};

constexpr std::array<Stage, 6> stages = {{
    {0.0, {0, 0, 0}},
    {0.2, {64, 4, 0}},
    {0.45, {192, 48, 0}},
    {0.7, {255, 144, 64}},
    {0.85, {255, 208, 160}},
    {1.0, {255, 244, 232}},
}};

} // namespace

protocol::Colours sunrise(const EffectParameters &parameters, double seconds)
{
    const double share = std::clamp(seconds / (parameters.minutes * 60), 0.0, 1.0);
    size_t next = 1;
    while (next + 1 < stages.size() && stages[next].at < share) ++next;
    const Stage &from = stages[next - 1];
    const Stage &to = stages[next];
    const protocol::Rgb colour = mix(from.colour, to.colour, (share - from.at) / (to.at - from.at));
    return places(colour, colour, colour);
}

} // namespace ambx::effects
