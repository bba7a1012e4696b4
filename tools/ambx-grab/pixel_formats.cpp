#include "tools/ambx-grab/pixel_formats.h"

namespace ambx::grab {
namespace {

struct Named {
    const char *name;
    PixelFormat format;
};

// Byte order in memory is little-endian word order: rgb24 is R,G,B bytes,
// so red is the lowest byte; rgb565le is a 16-bit word with red on top.
const Named formats[] = {
    {"rgb24", {3, {0, 8}, {8, 8}, {16, 8}}},    {"bgr24", {3, {16, 8}, {8, 8}, {0, 8}}},
    {"rgb0", {4, {0, 8}, {8, 8}, {16, 8}}},     {"bgr0", {4, {16, 8}, {8, 8}, {0, 8}}},
    {"rgb565le", {2, {11, 5}, {5, 6}, {0, 5}}},
};

} // namespace

std::optional<PixelFormat> raw_pixel_format(std::string_view name)
{
    for (const Named &named : formats)
        if (name == named.name) return named.format;
    return std::nullopt;
}

} // namespace ambx::grab
