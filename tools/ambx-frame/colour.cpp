#include "tools/ambx-frame/colour.h"

#include "tools/common/arguments.h"

namespace ambx_frame {

bool parse_colour(const char *text, Rgb &colour)
{
    const std::optional<uint32_t> packed = ambx::tools::parse_colour(text);
    if (!packed) return false;
    colour = {static_cast<uint8_t>(*packed >> 16), static_cast<uint8_t>(*packed >> 8),
              static_cast<uint8_t>(*packed)};
    return true;
}

} // namespace ambx_frame
