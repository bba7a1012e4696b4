// Pictures made in memory for the picture analyser's tests: a background,
// rectangles painted on it, stored in any pixel layout with any line padding.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-grab/picture.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ambx::test {

// The layouts the sources hand over.
namespace layouts {
constexpr grab::PixelFormat rgb24{3, {0, 8}, {8, 8}, {16, 8}};
constexpr grab::PixelFormat bgr24{3, {16, 8}, {8, 8}, {0, 8}};
constexpr grab::PixelFormat rgb0{4, {0, 8}, {8, 8}, {16, 8}};
constexpr grab::PixelFormat bgr0{4, {16, 8}, {8, 8}, {0, 8}};
constexpr grab::PixelFormat rgb565le{2, {11, 5}, {5, 6}, {0, 5}};
} // namespace layouts

class PictureBuilder {
  public:
    PictureBuilder(int width, int height, grab::PixelFormat format = layouts::rgb24,
                   size_t padding = 0, uint8_t padding_byte = 0xFF);

    // Pixels from (x0, y0) to (x1 - 1, y1 - 1).
    PictureBuilder &paint(int x0, int y0, int x1, int y1, protocol::Rgb colour) &;
    PictureBuilder &fill(protocol::Rgb colour) & { return paint(0, 0, width_, height_, colour); }
    PictureBuilder &&paint(int x0, int y0, int x1, int y1, protocol::Rgb colour) &&
    {
        return std::move(paint(x0, y0, x1, y1, colour));
    }
    PictureBuilder &&fill(protocol::Rgb colour) && { return std::move(fill(colour)); }

    // The picture lives as long as its builder, which a temporary does not.
    grab::Picture picture() const &;
    grab::Picture picture() const && = delete;

  private:
    int width_;
    int height_;
    grab::PixelFormat format_;
    size_t stride_;
    std::vector<uint8_t> bytes_;
};

} // namespace ambx::test
