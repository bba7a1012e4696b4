#include "daemon/frame.h"

namespace {

constexpr size_t triplet1 = 7;
constexpr size_t triplet2 = 10;
constexpr size_t triplet3 = 13;

uint32_t pack(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
}

uint32_t dimmed_triplet(const uint8_t *triplet)
{
    return pack(triplet[0], triplet[1], dim_blue(triplet[2]));
}

} // namespace

FrameColours decode_frame(const uint8_t (&frame)[frame_size])
{
    const uint8_t *c3 = &frame[triplet3];
    return {dimmed_triplet(&frame[triplet1]), dimmed_triplet(&frame[triplet2]),
            pack(c3[0], c3[1], c3[2])};
}
