// Effects that flicker: random to the eye, but each a pure function of its
// seed and the time, so that a test sees the same flicker every run.
#include "effects/colour_maths.h"
#include "effects/effect_functions.h"

#include <algorithm>
#include <cmath>

namespace ambx::effects {
namespace {

// A flame moves slowly and trembles fast on top of it.
double flame(uint32_t seed, uint32_t place, double seconds, double slow_hz, double fast_hz,
             double trembling)
{
    return (1 - trembling) * smooth_noise(seed, place, seconds * slow_hz) +
           trembling * smooth_noise(seed, place + 8, seconds * fast_hz);
}

constexpr protocol::Rgb embers{64, 0, 0};
constexpr protocol::Rgb flames{255, 32, 0};
constexpr protocol::Rgb flame_tips{255, 192, 32};

protocol::Rgb heat_colour(double heat)
{
    return heat < 0.5 ? mix(embers, flames, 2 * heat) : mix(flames, flame_tips, 2 * heat - 1);
}

constexpr double scene_s = 2.5;

} // namespace

protocol::Colours candle(const EffectParameters &parameters, double seconds)
{
    const auto at = [&](uint32_t place) {
        return scaled(parameters.first,
                      0.5 + 0.5 * flame(parameters.seed, place, seconds, 1.5, 9, 0.4));
    };
    return places(at(0), at(1), at(2));
}

protocol::Colours fire(const EffectParameters &parameters, double seconds)
{
    // The middle of a fire burns highest.
    const auto at = [&](uint32_t place, double lift) {
        return heat_colour(
            std::min(1.0, lift + flame(parameters.seed, place, seconds, 2, 12, 0.65)));
    };
    return places(at(0, 0), at(1, 0.15), at(2, 0));
}

protocol::Colours television(const EffectParameters &parameters, double seconds)
{
    // A scene of its own every few seconds, from dim blue to bright white,
    // and the picture's flicker within it; the screen lights the room as one.
    const auto scene = static_cast<int64_t>(std::floor(seconds / scene_s));
    const double hue = 0.55 + 0.12 * hashed(parameters.seed, 0, scene);
    const double saturation = 0.6 * hashed(parameters.seed, 1, scene);
    const double value = 0.35 + 0.65 * hashed(parameters.seed, 2, scene);
    const double flicker = 0.8 + 0.2 * smooth_noise(parameters.seed, 3, seconds * 10);
    const protocol::Rgb colour = from_hsv(hue, saturation, value * flicker);
    return places(colour, colour, colour);
}

} // namespace ambx::effects
