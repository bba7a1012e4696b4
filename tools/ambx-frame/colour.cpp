#include "tools/ambx-frame/colour.h"

#include "parsing/arguments.h"

namespace ambx::frame {

bool parse_colour(const char *text, frames::Rgb &colour)
{
    const std::optional<uint32_t> packed = parsing::parse_colour(text);
    if (!packed) return false;
    colour = {static_cast<uint8_t>(*packed >> 16), static_cast<uint8_t>(*packed >> 8),
              static_cast<uint8_t>(*packed)};
    return true;
}

const char *frame_from_colours(const char *const *words, int count, protocol::Frame &frame)
{
    frame = protocol::Frame{};
    const int first = count == frames::triplet_count ? 0 : 1;
    for (int i = 0; i < count; ++i) {
        frames::Rgb colour;
        if (!parse_colour(words[i], colour)) return words[i];
        frame.set_triplet(first + i, colour);
    }
    return nullptr;
}

} // namespace ambx::frame
