// The largest picture ambx-grab takes from any source, checked where a size
// enters (a PPM header, --size, --fb-geometry, a framebuffer's or an X11
// window's own geometry) and before anything is allocated for it.
//
// 8192 pixels a side holds 8K UHD (7680 x 4320); 128 MiB holds it in 32-bit
// pixels (132.7 MB), and 4K in any layout with room to spare. Anything
// larger is no screen a grab can follow, and its byte count could wrap a
// 32-bit size_t on the small boxes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambx::grab {

constexpr int64_t largest_picture_side = 8192;
constexpr size_t largest_picture_bytes = size_t(128) << 20;

// How every message names the limit; a macro, so that it joins other
// literals into one constant message.
#define AMBX_BEYOND_PICTURE_LIMIT "larger than the limit of 8192 pixels a side and 128 MiB"

// a * b in `product`; false when it does not fit a size_t.
inline bool multiply(size_t a, size_t b, size_t &product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

// Whether `height` lines of `line_bytes` (each at least the width's pixels)
// of a picture `width` wide stay within the limit.
bool picture_fits(int64_t width, int64_t height, size_t line_bytes);

} // namespace ambx::grab
