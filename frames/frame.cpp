/*
 * Stores colours as red, green and blue bytes behind the frame's header and reads them back.
 */
#include "frames/frame.h"

namespace ambx::frames {
namespace {

constexpr size_t header_size = 4;

// Index 4 gives 4 + 3 * 4 = 16, so the last triplet fills bytes 16 to 18; the index is not
// checked.
size_t triplet_offset(int index) { return header_size + 3 * static_cast<size_t>(index); }

} // namespace

void Frame::set_triplet(int index, Rgb colour)
{
    uint8_t *triplet = bytes + triplet_offset(index);
    triplet[0] = colour.red;
    triplet[1] = colour.green;
    triplet[2] = colour.blue;
}

Rgb Frame::triplet(int index) const
{
    const uint8_t *triplet = bytes + triplet_offset(index);
    return {triplet[0], triplet[1], triplet[2]};
}

Frame frame_of(const Colours &colours)
{
    Frame frame;
    for (int t = 0; t < triplet_count; ++t) frame.set_triplet(t, colours[static_cast<size_t>(t)]);
    return frame;
}

} // namespace ambx::frames
