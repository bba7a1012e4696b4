/*
 * Tests sides before the byte count, so height is positive when cast and an overflowing product
 * counts as too large.
 */
#include "tools/ambx-grab/picture_limit.h"

namespace ambx::grab {

bool picture_fits(int64_t width, int64_t height, size_t line_bytes)
{
    size_t bytes = 0;
    return width >= 1 && height >= 1 && width <= largest_picture_side &&
           height <= largest_picture_side && multiply(line_bytes, size_t(height), bytes) &&
           bytes <= largest_picture_bytes;
}

} // namespace ambx::grab
