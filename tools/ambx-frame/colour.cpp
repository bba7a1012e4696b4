/*
 * Parses words straight into a cleared frame, in order. After a refused word the earlier colours
 * are already set, so the frame counts only when nullptr is returned.
 */
#include "tools/ambx-frame/colour.h"

#include "tools/common/colour_argument.h"

namespace ambx::frame {

const char *frame_from_colours(const char *const *words, int count, protocol::Frame &frame)
{
    frame = protocol::Frame{};
    const int first = count == protocol::triplet_count ? 0 : 1;
    for (int i = 0; i < count; ++i) {
        const std::optional<protocol::Rgb> colour = tools::read_colour(words[i]);
        if (!colour) return words[i];
        frame.set_triplet(first + i, *colour);
    }
    return nullptr;
}

} // namespace ambx::frame
