// Light adds up in linear units, not in the sRGB codes that pictures carry:
// the mean of the codes of a black and a white half is a grey far darker than
// the eye sees from a distance. Means are taken in linear light.
#pragma once

#include <array>
#include <cstdint>

namespace ambx::grab {

// 16 bits keep every code apart: sRGB code 1 is 20, code 2 is 40.
constexpr uint32_t linear_white = 65535;

// The linear light of each sRGB code, 0 to linear_white.
const std::array<uint16_t, 256> &srgb_to_linear();

// The sRGB code nearest to a linear light (the inverse of srgb_to_linear,
// rounded as the code itself would be).
uint8_t linear_to_srgb(uint32_t linear);

} // namespace ambx::grab
