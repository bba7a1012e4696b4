// The effects on offer, in the order the lists show them.
#include "effects/colour_maths.h"
#include "effects/effect.h"
#include "effects/effect_functions.h"

#include <array>

namespace ambx::effects {
namespace {

// Each function takes seconds at the effect's own speed; a sunrise keeps
// to its minutes whatever the speed.
template <protocol::Colours (*function)(const EffectParameters &, double)>
protocol::Colours at_speed(const EffectParameters &parameters, int64_t elapsed_ns)
{
    // Speed multiplies the whole elapsed time: 3 s at speed 2 gives the function 6. Since no
    // position is kept between frames, changing the speed mid-effect jumps: at 100 s, going from 1
    // to 2 moves it from 100 to 200.
    return function(parameters,
                    static_cast<double>(elapsed_ns) / nanoseconds_per_second * parameters.speed);
}

// Through at_speed, a speed of 2 would finish a 30-minute sunrise after 15, because sunrise
// divides the seconds it gets by its minutes.
protocol::Colours at_own_pace(const EffectParameters &parameters, int64_t elapsed_ns)
{
    return sunrise(parameters, static_cast<double>(elapsed_ns) / nanoseconds_per_second);
}

// Whatever a row does not name keeps the default member values of EffectParameters.
EffectParameters with_colours(protocol::Rgb first, protocol::Rgb second = {})
{
    EffectParameters parameters;
    parameters.first = first;
    parameters.second = second;
    return parameters;
}

// The size must match the rows: a tenth row would not compile, while a missing one would leave an
// entry with a null name for find_effect to compare.
const std::array<EffectKind, 9> kinds = {{
    {"colour-loop",
     "All three places in one colour that goes round the colour wheel once a minute.",
     uses_speed,
     {},
     at_speed<colour_loop>},
    {"rainbow",
     "The colour wheel moving from left to right, round once in 20 seconds.",
     uses_speed,
     {},
     at_speed<rainbow>},
    {"breathing", "The colour breathing in and out every 6 seconds, from a tenth to full.",
     uses_speed | uses_first, with_colours({255, 176, 96}), at_speed<breathing>},
    {"wave", "Two colours in a wave that rolls from left to right every 8 seconds.",
     uses_speed | uses_first | uses_second, with_colours({0, 64, 255}, {160, 0, 255}),
     at_speed<wave>},
    {"candle", "A candle's flame in each place, warm and flickering at random.",
     uses_speed | uses_first | uses_seed, with_colours({255, 138, 20}), at_speed<candle>},
    {"fire",
     "Flames from red to yellow, fast and uneven, highest in the middle.",
     uses_speed | uses_seed,
     {},
     at_speed<fire>},
    {"television",
     "A television seen from outside: bluish light that changes scene every few seconds and "
     "flickers with it, so that an empty house looks lived in.",
     uses_speed | uses_seed,
     {},
     at_speed<television>},
    {"aurora",
     "Slow curtains of green, teal and violet drifting across the room.",
     uses_speed | uses_seed,
     {},
     at_speed<aurora>},
    {"sunrise",
     "From dark through deep red, orange and warm white to daylight over the minutes given "
     "(30 by default), then daylight: for waking up.",
     uses_minutes,
     {},
     at_own_pace},
}};

} // namespace

// The span views the static table, so it stays valid while the program runs.
std::span<const EffectKind> effect_kinds() { return kinds; }

// The match is exact, case included, and the result points into the table: callers must not free
// it.
const EffectKind *find_effect(std::string_view name)
{
    for (const EffectKind &kind : kinds)
        if (name == kind.name) return &kind;
    return nullptr;
}

// The kind's defaults are not consulted here; a caller who wants them passes them in `parameters`.
protocol::Colours effect_colours(const EffectKind &kind, const EffectParameters &parameters,
                                 int64_t elapsed_ns)
{
    protocol::Colours colours = kind.colours_at(parameters, elapsed_ns);
    // Brightness is applied only here, as none of the effect functions reads it.
    for (protocol::Rgb &colour : colours) colour = scaled(colour, parameters.brightness);
    return colours;
}

} // namespace ambx::effects
