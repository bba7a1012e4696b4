// Feeds pictures of any size, line padding, pixel layout and content to the
// picture analyser, with regions and a step taken from the input, so that
// the sanitizers see every pixel the sampler and the bar scan read. The
// pixels sit in a buffer of exactly the picture's size: a read past its end
// is a fault.
//
// Input: width, height, padding and layout, ten bytes of regions, the step,
// the bar detection switch, four bytes of a layout of its own, then pixels
// (repeated when the input is short).
#include "tools/ambx-grab/picture_analyser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using ambx::grab::PixelFormat;

constexpr size_t header_size = 19;

// Two fractions in sixteenths from the two halves of a byte, in order and apart.
void span_of(uint8_t byte, double &from, double &to)
{
    const int a = byte & 15, b = byte >> 4;
    from = std::min(a, b) / 16.0;
    to = (std::max(a, b) + 1) / 16.0;
}

PixelFormat format_of(uint8_t choice, const uint8_t *own)
{
    switch (choice % 5) {
    case 0: return {3, {0, 8}, {8, 8}, {16, 8}};
    case 1: return {4, {16, 8}, {8, 8}, {0, 8}};
    case 2: return {2, {11, 5}, {5, 6}, {0, 5}};
    case 3: return {4, {20, 10}, {10, 10}, {0, 10}};
    default:
        // Anything at all, which the analyser must read or refuse.
        return {static_cast<uint8_t>(own[0] % 6),
                {static_cast<uint8_t>(own[1] & 31), static_cast<uint8_t>(own[1] >> 5)},
                {static_cast<uint8_t>(own[2] & 31), static_cast<uint8_t>(own[2] >> 5)},
                {static_cast<uint8_t>(own[3] & 31), static_cast<uint8_t>(own[3] >> 5)}};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < header_size) return 0;
    const int width = (data[0] & 63) + 1;
    const int height = (data[1] & 63) + 1;
    const PixelFormat format = format_of(data[2] >> 3, data + 15);
    const size_t bytes_per_pixel = std::max<size_t>(format.bytes_per_pixel, 1);
    const size_t stride = width * bytes_per_pixel + (data[2] & 7);

    ambx::grab::AnalyserSettings settings;
    for (int i = 0; i < 5; ++i) {
        ambx::grab::Region &r = settings.regions[i];
        span_of(data[3 + 2 * i], r.x0, r.x1);
        span_of(data[4 + 2 * i], r.y0, r.y1);
    }
    settings.step = data[13] & 7;
    settings.detect_borders = data[14] & 1;

    const uint8_t *pixels = data + header_size;
    const size_t pixel_bytes = size - header_size;
    std::vector<uint8_t> buffer(stride * height);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = pixel_bytes ? pixels[i % pixel_bytes] : 0;

    const ambx::grab::Picture picture{buffer.data(), width, height, stride, format};
    ambx::grab::PictureAnalyser analyser(settings);
    for (int64_t now_ns : {0LL, 1'000'000'000LL, 3'000'000'000LL}) {
        const ambx::protocol::Colours colours = analyser.analyse(picture, now_ns);
        volatile uint8_t sink = colours[4].blue;
        (void)sink;
    }
    return 0;
}
