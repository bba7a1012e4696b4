/*
 * Moves colours in and out of a frame's raw bytes, with triplet_offset locating each triplet.
 */
#include "protocol/pipe_protocol.h"

namespace ambx::protocol {
namespace {

// Triplet 0 starts at byte 4 and triplet 4 at 16, ending on the frame's last byte, 18; index is
// not checked.
size_t triplet_offset(int index) { return frame_header_size + 3 * static_cast<size_t>(index); }

} // namespace

Rgb read_triplet(const uint8_t (&frame)[frame_size], int index)
{
    const uint8_t *triplet = frame + triplet_offset(index);
    return {triplet[0], triplet[1], triplet[2]};
}

void write_triplet(uint8_t (&frame)[frame_size], int index, Rgb colour)
{
    uint8_t *triplet = frame + triplet_offset(index);
    triplet[0] = colour.red;
    triplet[1] = colour.green;
    triplet[2] = colour.blue;
}

Frame frame_of(const Colours &colours)
{
    Frame frame;
    for (int t = 0; t < triplet_count; ++t) frame.set_triplet(t, colours[static_cast<size_t>(t)]);
    return frame;
}

} // namespace ambx::protocol
