/*
 * Computes each animation frame from the elapsed time alone, with no state between calls. Time
 * gives a position on the colour wheel and one in the brightness wave; each triplet is shifted by
 * a fifth of a turn in both.
 */
#include "tools/ambx-frame/demo.h"

#include <cmath>

namespace ambx::frame {

using protocol::Frame;
using protocol::Rgb;
using protocol::triplet_count;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int64_t hue_turn_ms = 12'000;
constexpr int64_t wave_ms = 4'000;
// The wave dims to a third, never to black: lights that go dark look like a fault.
constexpr double dimmest = 0.35;

// Full saturation around the colour wheel; `position` in [0, 1).
Rgb hue(double position)
{
    // Each sixth of the wheel moves one channel while the others stay at 0 or 255. Position 0.25
    // is sector 1.5: index 1, rise 128, fall 127, so {127, 255, 0}.
    const double sector = position * 6;
    const int index = static_cast<int>(sector) % 6;
    const auto rise = static_cast<uint8_t>(std::lround((sector - std::floor(sector)) * 255));
    const auto fall = static_cast<uint8_t>(255 - rise);
    switch (index) {
    case 0: return {255, rise, 0};
    case 1: return {fall, 255, 0};
    case 2: return {0, 255, rise};
    case 3: return {0, fall, 255};
    case 4: return {rise, 0, 255};
    default: return {255, 0, fall};
    }
}

uint8_t scaled(uint8_t channel, double brightness)
{
    return static_cast<uint8_t>(std::lround(channel * brightness));
}

double fraction_of(int64_t elapsed_ms, int64_t period_ms)
{
    // The remainder is taken in integers, so precision does not fade as the time grows: 15'000 ms
    // of a 12'000 ms turn is 0.25.
    return static_cast<double>(elapsed_ms % period_ms) / static_cast<double>(period_ms);
}

} // namespace

Frame demo_frame(int64_t elapsed_ms)
{
    Frame frame;
    const double turn = fraction_of(elapsed_ms, hue_turn_ms);
    const double wave = fraction_of(elapsed_ms, wave_ms);
    for (int t = 0; t < triplet_count; ++t) {
        const double offset = static_cast<double>(t) / triplet_count;
        const double position = turn + offset;
        // The sum can pass 1, as 0.9 + 0.8 does; taking off the whole part brings it back into
        // hue()'s range.
        const Rgb colour = hue(position - std::floor(position));
        // Highest where the wave equals the offset, so the crest moves up the triplets: at 800 ms
        // the wave is 0.2 and triplet 1 is brightest.
        const double crest = 0.5 + 0.5 * std::cos(2 * pi * (wave - offset));
        const double brightness = dimmest + (1 - dimmest) * crest;
        frame.set_triplet(t, {scaled(colour.red, brightness), scaled(colour.green, brightness),
                              scaled(colour.blue, brightness)});
    }
    return frame;
}

} // namespace ambx::frame
