/*
 * Turns hues, blends and noise into 8-bit colours without keeping any state, so equal arguments
 * give equal results. Colours built from HSV pass through one clamping and rounding step, and
 * scaling is a blend that starts from a default colour. Noise interpolates between hashes of
 * neighbouring whole steps, so a caller can ask for times in any order.
 */
#include "effects/colour_maths.h"

#include <algorithm>
#include <cmath>

namespace ambx::effects {
namespace {

uint8_t channel(double value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// A 64-bit mix (splitmix64's finaliser): every input bit moves every output bit.
uint64_t mixed(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

double smoothstep(double x) { return x * x * (3 - 2 * x); }

} // namespace

protocol::Rgb from_hsv(double hue, double saturation, double value)
{
    // Floor wraps negative hues too: -0.25 becomes 0.75, so h is 4.5 and the sector 4.
    const double h = (hue - std::floor(hue)) * 6;
    // A tiny negative hue can round up to h = 6; the remainder brings it back to sector 0.
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation);
    const double q = value * (1 - saturation * f);
    const double t = value * (1 - saturation * (1 - f));
    switch (sector) {
    case 0: return {channel(value), channel(t), channel(p)};
    case 1: return {channel(q), channel(value), channel(p)};
    case 2: return {channel(p), channel(value), channel(t)};
    case 3: return {channel(p), channel(q), channel(value)};
    case 4: return {channel(t), channel(p), channel(value)};
    default: return {channel(value), channel(p), channel(q)};
    }
}

protocol::Rgb mix(protocol::Rgb a, protocol::Rgb b, double amount)
{
    const double k = std::clamp(amount, 0.0, 1.0);
    const auto one = [k](uint8_t from, uint8_t to) {
        // The difference is a signed int, so fading down works: 200 to 100 at 0.25 gives 175.
        return static_cast<uint8_t>(std::lround(from + (to - from) * k));
    };
    return {one(a.red, b.red), one(a.green, b.green), one(a.blue, b.blue)};
}

protocol::Rgb scaled(protocol::Rgb colour, double factor) { return mix({}, colour, factor); }

protocol::Colours places(protocol::Rgb left, protocol::Rgb middle, protocol::Rgb right)
{
    return {left, left, middle, right, right};
}

double hashed(uint32_t seed, uint32_t stream, int64_t step)
{
    const uint64_t key = (uint64_t(seed) << 32 | stream) ^ mixed(static_cast<uint64_t>(step));
    // The top 53 bits fit a double exactly, so the result is at least 0 and always below 1.
    return static_cast<double>(mixed(key) >> 11) / static_cast<double>(uint64_t(1) << 53);
}

double smooth_noise(uint32_t seed, uint32_t stream, double time)
{
    const double step = std::floor(time);
    const auto at = static_cast<int64_t>(step);
    // Adjacent steps share an end value and the easing is flat there, so the curve has no jumps or
    // kinks.
    return hashed(seed, stream, at) +
           (hashed(seed, stream, at + 1) - hashed(seed, stream, at)) * smoothstep(time - step);
}

} // namespace ambx::effects
