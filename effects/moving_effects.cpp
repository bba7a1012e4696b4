// Effects that move at a steady pace: the colour wheel, a breath, a wave,
// curtains of light.
#include "effects/colour_maths.h"
#include "effects/effect_functions.h"

#include <cmath>
#include <numbers>

namespace ambx::effects {
namespace {

constexpr double colour_loop_period_s = 60;
constexpr double rainbow_period_s = 20;
// Between two neighbouring places, so that a hue walks from left to right.
constexpr double rainbow_spread = 1.0 / 6;
constexpr double breath_period_s = 6;
constexpr double faintest_breath = 0.1;
constexpr double wave_period_s = 8;

// 0 at the start of each period, 1 halfway.
double swell(double seconds, double period_s)
{
    return (1 - std::cos(2 * std::numbers::pi * seconds / period_s)) / 2;
}

} // namespace

protocol::Colours colour_loop(const EffectParameters &, double seconds)
{
    const protocol::Rgb colour = from_hsv(seconds / colour_loop_period_s, 1, 1);
    return places(colour, colour, colour);
}

protocol::Colours rainbow(const EffectParameters &, double seconds)
{
    const double left = seconds / rainbow_period_s;
    return places(from_hsv(left, 1, 1), from_hsv(left - rainbow_spread, 1, 1),
                  from_hsv(left - 2 * rainbow_spread, 1, 1));
}

protocol::Colours breathing(const EffectParameters &parameters, double seconds)
{
    const double level = faintest_breath + (1 - faintest_breath) * swell(seconds, breath_period_s);
    const protocol::Rgb colour = scaled(parameters.first, level);
    return places(colour, colour, colour);
}

protocol::Colours wave(const EffectParameters &parameters, double seconds)
{
    // Each place a third of a period behind the one on its left.
    const auto at = [&](int place) {
        return mix(parameters.first, parameters.second,
                   swell(seconds - place * wave_period_s / 3, wave_period_s));
    };
    return places(at(0), at(1), at(2));
}

protocol::Colours aurora(const EffectParameters &parameters, double seconds)
{
    // Hues from green to violet, each place drifting on its own.
    const auto at = [&](uint32_t place) {
        const double hue = 0.33 + 0.42 * smooth_noise(parameters.seed, place, seconds / 4);
        const double value = 0.3 + 0.7 * smooth_noise(parameters.seed, place + 3, seconds / 3);
        return from_hsv(hue, 0.9, value);
    };
    return places(at(0), at(1), at(2));
}

} // namespace ambx::effects
