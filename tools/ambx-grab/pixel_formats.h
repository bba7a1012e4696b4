// The pixel formats of a raw picture stream, by the names ffmpeg gives them
// (-pix_fmt), so that a command line can say the same on both sides.
#pragma once

#include "tools/ambx-grab/picture.h"

#include <optional>
#include <string_view>

namespace ambx::grab {

std::optional<PixelFormat> raw_pixel_format(std::string_view name);

constexpr char raw_pixel_format_names[] = "rgb24, bgr24, rgb0, bgr0 or rgb565le";

} // namespace ambx::grab
