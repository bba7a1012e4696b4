/*
 * Packs a colour into one pixel word and stores it low byte first across a rectangle of a buffer,
 * whose address picture() hands out.
 */
#include "tests/support/picture_builder.h"

namespace ambx::test {
namespace {

uint32_t field(uint8_t code, const grab::ChannelField &f)
{
    const uint32_t max = (1u << f.bits) - 1;
    // Scales 0..255 to the field's range, rounding to nearest: 128 in 5 bits is (128 * 31 + 127) /
    // 255 = 16. The shift binds last, so it moves the finished value.
    return (code * max + 127) / 255 << f.shift;
}

} // namespace

PictureBuilder::PictureBuilder(int width, int height, grab::PixelFormat format, size_t padding,
                               uint8_t padding_byte)
    : width_(width), height_(height), format_(format),
      stride_(size_t(width) * format.bytes_per_pixel + padding),
      bytes_(stride_ * height, padding_byte)
{
    // Blackens the pixels only; the padding at each line's end keeps padding_byte.
    fill({0, 0, 0});
}

PictureBuilder &PictureBuilder::paint(int x0, int y0, int x1, int y1, protocol::Rgb colour) &
{
    const uint32_t word = field(colour.red, format_.red) | field(colour.green, format_.green) |
                          field(colour.blue, format_.blue);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int b = 0; b < format_.bytes_per_pixel; ++b)
                bytes_[y * stride_ + size_t(x) * format_.bytes_per_pixel + b] =
                    static_cast<uint8_t>(word >> 8 * b);
    return *this;
}

grab::Picture PictureBuilder::picture() const &
{
    return {bytes_.data(), width_, height_, stride_, format_};
}

} // namespace ambx::test
