#include "tools/ambx-grab/black_bars.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace ambx::grab {
namespace {

// One scan line from an edge inward: its first pixel and the bytes from one
// pixel to the next (negative from the bottom and the right).
struct ScanLine {
    const uint8_t *start;
    ptrdiff_t advance;
};

// The lines from one edge; each reaches at most `deepest` pixels in.
struct Edge {
    ScanLine lines[2];
    int deepest;
};

class Scanner {
  public:
    Scanner(const PixelChannels &channels, int threshold)
        : channels_(channels), threshold_(threshold)
    {
    }

    bool dark_at(const Edge &edge, int depth) const
    {
        for (const ScanLine &line : edge.lines)
            if (channels_.brighter_than(line.start + line.advance * depth, threshold_))
                return false;
        return true;
    }

    // How deep the dark reaches on every line; none when it reaches past
    // the deepest bar on all of them.
    std::optional<int> bar(const Edge &edge) const
    {
        std::optional<int> thinnest;
        for (const ScanLine &line : edge.lines)
            for (int depth = 0; depth <= edge.deepest; ++depth)
                if (channels_.brighter_than(line.start + line.advance * depth, threshold_)) {
                    thinnest = std::min(depth, thinnest.value_or(depth));
                    break;
                }
        return thinnest;
    }

    std::optional<int> pair(const Edge &leading, const Edge &trailing, int length) const
    {
        const std::optional<int> lead = bar(leading);
        const std::optional<int> trail = bar(trailing);
        if (!lead || !trail) return std::nullopt;
        if (std::abs(*lead - *trail) <= bar_tolerance(length)) return std::min(*lead, *trail);
        if (*trail > 0 && *trail < *lead && dark_at(trailing, *lead - 1)) return *lead;
        return std::nullopt;
    }

  private:
    const PixelChannels &channels_;
    int threshold_;
};

} // namespace

int bar_tolerance(int length) { return std::max(2, length / 100); }

BarEvidence measure_bars(const Picture &picture, const PixelChannels &channels, int threshold)
{
    const int width = picture.width;
    const int height = picture.height;
    const ptrdiff_t bytes = picture.format.bytes_per_pixel;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(picture.stride);
    const uint8_t *first = picture.pixels;
    const uint8_t *last_line = first + stride * (height - 1);
    const ptrdiff_t column[2] = {bytes * (width / 3), bytes * (2 * width / 3)};
    const ptrdiff_t line[2] = {stride * (height / 3), stride * (2 * height / 3)};

    const Edge top{{{first + column[0], stride}, {first + column[1], stride}}, height / 3};
    const Edge bottom{{{last_line + column[0], -stride}, {last_line + column[1], -stride}},
                      height / 3};
    const Edge left{{{first + line[0], bytes}, {first + line[1], bytes}}, width / 3};
    const ptrdiff_t right_end = bytes * (width - 1);
    const Edge right{{{first + line[0] + right_end, -bytes}, {first + line[1] + right_end, -bytes}},
                     width / 3};

    const Scanner scanner(channels, threshold);
    return {scanner.pair(top, bottom, height), scanner.pair(left, right, width)};
}

} // namespace ambx::grab
