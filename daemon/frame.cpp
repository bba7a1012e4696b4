/*
 * Reads triplets 1 to 3 of a raw frame and packs each into one integer.
 */
#include "daemon/frame.h"

namespace {

using ambx::protocol::Rgb;

uint32_t pack(Rgb colour)
{
    return uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
}

// White (255, 255, 255) becomes 0x00FFFFD8, since 85 * 255 / 100 gives 216.
uint32_t dimmed(Rgb colour) { return pack({colour.red, colour.green, dim_blue(colour.blue)}); }

} // namespace

FrameColours decode_frame(const uint8_t (&frame)[frame_size])
{
    using ambx::protocol::read_triplet;
    return {dimmed(read_triplet(frame, 1)), dimmed(read_triplet(frame, 2)),
            pack(read_triplet(frame, 3))};
}
