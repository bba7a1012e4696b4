// Colour frames for tests, laid out here rather than by the frame sources'
// code, so that a fault there shows: the four header bytes, high byte first,
// then triplets 0 to 4 as packed colours 0xRRGGBB, red first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ambx::test {

using FrameBytes = std::array<uint8_t, 19>;

inline FrameBytes frame_bytes(const std::array<uint32_t, 5> &triplets, uint32_t header = 0)
{
    FrameBytes frame{};
    for (size_t i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(header >> (24 - 8 * i));
    for (size_t t = 0; t < triplets.size(); ++t)
        for (size_t c = 0; c < 3; ++c)
            frame[4 + 3 * t + c] = static_cast<uint8_t>(triplets[t] >> (16 - 8 * c));
    return frame;
}

// The same frame as the bytes a pipe reader collects.
inline std::string frame_text(const std::array<uint32_t, 5> &triplets, uint32_t header = 0)
{
    const FrameBytes frame = frame_bytes(triplets, header);
    return std::string(frame.begin(), frame.end());
}

} // namespace ambx::test
