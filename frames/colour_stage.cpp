#include "frames/colour_stage.h"

#include <algorithm>
#include <cmath>

namespace ambx::frames {
namespace {

uint8_t clamped(long value) { return static_cast<uint8_t>(std::clamp(value, 0L, 255L)); }

std::array<uint8_t, 256> curve(double gamma, double scale)
{
    std::array<uint8_t, 256> levels;
    for (int in = 0; in < 256; ++in)
        levels[static_cast<size_t>(in)] =
            clamped(std::lround(255 * scale * std::pow(in / 255.0, gamma)));
    return levels;
}

// Luma weights of sRGB primaries in 1/256 steps; they add up to 256, so a
// grey keeps its level.
int luma(protocol::Rgb c) { return (54 * c.red + 183 * c.green + 19 * c.blue) >> 8; }

} // namespace

ColourStage::ColourStage(const Calibration &calibration)
    : saturation_256_(static_cast<int>(std::lround(calibration.saturation * 256))),
      minimum_level_(calibration.minimum_level)
{
    for (int c = red; c <= blue; ++c) {
        const auto channel = static_cast<size_t>(c);
        curves_[channel] =
            curve(calibration.gamma[channel], calibration.brightness * calibration.gain[channel]);
    }
}

protocol::Rgb ColourStage::apply(protocol::Rgb colour) const
{
    const protocol::Rgb vivid = saturated(colour);
    return at_least_minimum(
        {curves_[red][vivid.red], curves_[green][vivid.green], curves_[blue][vivid.blue]});
}

protocol::Colours ColourStage::apply(const protocol::Colours &colours) const
{
    protocol::Colours out;
    for (size_t t = 0; t < colours.size(); ++t) out[t] = apply(colours[t]);
    return out;
}

// Moves every channel away from the grey of the same luma, or towards it.
protocol::Rgb ColourStage::saturated(protocol::Rgb c) const
{
    if (saturation_256_ == 256) return c;
    const int grey = luma(c);
    const auto away = [&](uint8_t channel) {
        return clamped(grey + (channel - grey) * saturation_256_ / 256);
    };
    return {away(c.red), away(c.green), away(c.blue)};
}

// A colour below the floor is brought up to it with its hue kept; black, which
// has no hue, becomes a grey at the floor.
protocol::Rgb ColourStage::at_least_minimum(protocol::Rgb c) const
{
    const int brightest = std::max({c.red, c.green, c.blue});
    if (brightest >= minimum_level_) return c;
    if (brightest == 0) return {minimum_level_, minimum_level_, minimum_level_};
    const auto raised = [&](uint8_t channel) {
        return clamped((channel * minimum_level_ + brightest / 2) / brightest);
    };
    return {raised(c.red), raised(c.green), raised(c.blue)};
}

} // namespace ambx::frames
