// The arithmetic the effects share: colours from hue, mixes, scaling, and
// noise that looks random but is a pure function of a seed and the time.
#pragma once

#include "protocol/pipe_protocol.h"

#include <cstdint>

namespace ambx::effects {

// Hue in turns (0 to 1, wrapping), saturation and value 0 to 1.
protocol::Rgb from_hsv(double hue, double saturation, double value);
// From `a` at 0 to `b` at 1.
protocol::Rgb mix(protocol::Rgb a, protocol::Rgb b, double amount);
protocol::Rgb scaled(protocol::Rgb colour, double factor);
// The three places, left to right, as five triplets.
protocol::Colours places(protocol::Rgb left, protocol::Rgb middle, protocol::Rgb right);

// 0 to 1, the same for the same arguments.
double hashed(uint32_t seed, uint32_t stream, int64_t step);
// 0 to 1, moving smoothly from one hashed value to the next every step of
// `time` (in steps).
double smooth_noise(uint32_t seed, uint32_t stream, double time);

constexpr double nanoseconds_per_second = 1e9;

} // namespace ambx::effects
