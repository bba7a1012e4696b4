// A view of pixels that a picture source owns: the sampler reads it in place
// and never copies a whole picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambx::grab {

// Where one channel sits in a pixel read as a little-endian number of
// bytes_per_pixel bytes: rgb24 has red at shift 0, rgb565le red at shift 11
// with 5 bits. Every layout the sources meet is one of these.
struct ChannelField {
    uint8_t shift = 0;
    uint8_t bits = 8;
};

struct PixelFormat {
    uint8_t bytes_per_pixel = 3;
    ChannelField red{0, 8};
    ChannelField green{8, 8};
    ChannelField blue{16, 8};
};

struct Picture {
    const uint8_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0; // bytes from the start of one line to the next
    PixelFormat format;
};

} // namespace ambx::grab
