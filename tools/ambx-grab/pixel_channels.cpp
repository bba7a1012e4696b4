/*
 * Turns a pixel layout into one lookup table a channel, so that reading a channel takes a shift, a
 * mask and an index. use() checks the layout and builds the tables again only when the format
 * changes; brighter_than() reads through them, so it needs a use() that returned true first.
 */
#include "tools/ambx-grab/pixel_channels.h"

#include "tools/ambx-grab/linear_light.h"

namespace ambx::grab {
namespace {

// At least one bit, because table_for() divides by the mask, which an empty field would make 0.
bool fits(const ChannelField &field, int bytes_per_pixel)
{
    return field.bits >= 1 && field.shift + field.bits <= bytes_per_pixel * 8;
}

// Fields wider than 8 bits (10-bit framebuffers) are read by their top 8.
ChannelTable table_for(const ChannelField &field)
{
    const int bits = field.bits > 8 ? 8 : field.bits;
    ChannelTable table;
    // Skips the low bits of a wide field: 10 bits at shift 20 are read as 8 bits at shift 22.
    table.shift = static_cast<uint8_t>(field.shift + field.bits - bits);
    table.mask = (1u << bits) - 1;
    const auto &linear = srgb_to_linear();
    for (uint32_t value = 0; value <= table.mask; ++value) {
        // Rounds to the nearest code: in a 5-bit field (mask 31), 16 gives (4080 + 15) / 31 = 132
        // and 31 gives 255.
        const uint32_t code = (value * 255 + table.mask / 2) / table.mask;
        table.code[value] = static_cast<uint8_t>(code);
        table.linear[value] = linear[code];
    }
    return table;
}

bool same(const ChannelField &a, const ChannelField &b)
{
    return a.shift == b.shift && a.bits == b.bits;
}

bool same(const PixelFormat &a, const PixelFormat &b)
{
    return a.bytes_per_pixel == b.bytes_per_pixel && same(a.red, b.red) && same(a.green, b.green) &&
           same(a.blue, b.blue);
}

} // namespace

bool PixelChannels::use(const PixelFormat &format)
{
    // A refused format is remembered too, so asking again costs only the comparison.
    if (known_ && same(format, format_)) return usable_;
    known_ = true;
    format_ = format;
    const int bytes = format.bytes_per_pixel;
    usable_ = bytes >= 2 && bytes <= 4 && fits(format.red, bytes) && fits(format.green, bytes) &&
              fits(format.blue, bytes);
    if (usable_)
        channels_ = {table_for(format.red), table_for(format.green), table_for(format.blue)};
    return usable_;
}

bool PixelChannels::brighter_than(const uint8_t *p, int threshold) const
{
    uint32_t word = 0;
    switch (format_.bytes_per_pixel) {
    case 2: word = pixel_word<2>(p); break;
    case 3: word = pixel_word<3>(p); break;
    default: word = pixel_word<4>(p); break;
    }
    for (const ChannelTable &c : channels_)
        if (c.code[c.field(word)] > threshold) return true;
    return false;
}

} // namespace ambx::grab
