/*
 * Converts between sRGB codes and linear light through two tables, each built on first use and
 * then kept, so no power is computed per pixel.
 */
#include "tools/ambx-grab/linear_light.h"

#include <algorithm>
#include <cmath>

namespace ambx::grab {
namespace {

double decode(double code)
{
    const double v = code / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Linear light at each half code: code c covers [thresholds[c-1], thresholds[c]).
const std::array<uint32_t, 255> &thresholds()
{
    static const std::array<uint32_t, 255> table = [] {
        std::array<uint32_t, 255> t{};
        for (int c = 0; c < 255; ++c)
            t[c] = static_cast<uint32_t>(std::ceil(decode(c + 0.5) * linear_white));
        return t;
    }();
    return table;
}

} // namespace

const std::array<uint16_t, 256> &srgb_to_linear()
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = static_cast<uint16_t>(std::lround(decode(c) * linear_white));
        return t;
    }();
    return table;
}

uint8_t linear_to_srgb(uint32_t linear)
{
    // The number of thresholds at or below the value is the code. The first two are 10 and 30, so
    // 20 gives code 1; linear_white passes all 255 and gives 255.
    const auto &t = thresholds();
    return static_cast<uint8_t>(std::upper_bound(t.begin(), t.end(), linear) - t.begin());
}

} // namespace ambx::grab
