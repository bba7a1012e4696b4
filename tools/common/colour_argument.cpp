/*
 * Unpacks a parsed colour into its three channels.
 */
#include "tools/common/colour_argument.h"

#include "parsing/arguments.h"

namespace ambx::tools {

std::optional<protocol::Rgb> read_colour(std::string_view text)
{
    const std::optional<uint32_t> packed = parsing::parse_colour(text);
    if (!packed) return std::nullopt;
    // For 0xFF8000 the shifts give 0xFF, 0xFF80 and 0xFF8000, which the casts cut to FF, 80 and
    // 00.
    return protocol::Rgb{static_cast<uint8_t>(*packed >> 16), static_cast<uint8_t>(*packed >> 8),
                         static_cast<uint8_t>(*packed)};
}

} // namespace ambx::tools
