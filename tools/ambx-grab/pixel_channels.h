// Reads the three channels of one pixel format: each field turned into its
// sRGB code 0-255 (fields of 5 or 6 bits scaled so that all ones is 255) and
// into linear light, both by one table lookup.
#pragma once

#include "tools/ambx-grab/picture.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ambx::grab {

// A pixel as the little-endian number of Bytes bytes that PixelFormat
// describes. Byte by byte, so that neither alignment nor the host's byte
// order matter; compilers join the loads where they may.
template <int Bytes> inline uint32_t pixel_word(const uint8_t *p)
{
    uint32_t word = p[0] | static_cast<uint32_t>(p[1]) << 8;
    if constexpr (Bytes >= 3) word |= static_cast<uint32_t>(p[2]) << 16;
    if constexpr (Bytes >= 4) word |= static_cast<uint32_t>(p[3]) << 24;
    return word;
}

struct ChannelTable {
    uint8_t shift = 0;
    uint32_t mask = 0;
    std::array<uint8_t, 256> code{};
    std::array<uint16_t, 256> linear{};

    uint32_t field(uint32_t word) const { return word >> shift & mask; }
};

class PixelChannels {
  public:
    // False, and nothing readable, for a layout that no source produces:
    // other than 2 to 4 bytes a pixel, or a field outside its pixel.
    bool use(const PixelFormat &format);

    const PixelFormat &format() const { return format_; }
    const ChannelTable &red() const { return channels_[0]; }
    const ChannelTable &green() const { return channels_[1]; }
    const ChannelTable &blue() const { return channels_[2]; }

    // Whether any channel of the pixel at p has a code above threshold.
    bool brighter_than(const uint8_t *p, int threshold) const;

  private:
    PixelFormat format_{};
    bool usable_ = false;
    bool known_ = false;
    std::array<ChannelTable, 3> channels_{};
};

} // namespace ambx::grab
