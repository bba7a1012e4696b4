/*
 * Stores and reads colours at fixed places in the frame's bytes, and fills a whole frame from
 * typed words. The header bytes stay zero.
 */
#include "tools/ambx-frame/frame.h"

namespace ambx_frame {
namespace {

constexpr size_t header_size = 4;

// Triplet 4 starts at 4 + 12 = 16 and ends at byte 18, the last one. The index is not checked and
// must be 0 to 4.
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

const char *frame_from_colours(const char *const *words, int count, Frame &frame)
{
    frame = Frame{};
    const int first = count == triplet_count ? 0 : 1;
    for (int i = 0; i < count; ++i) {
        Rgb colour;
        if (!parse_colour(words[i], colour)) return words[i];
        frame.set_triplet(first + i, colour);
    }
    return nullptr;
}

} // namespace ambx_frame
