// What a frame source and ambxd agree on, written once: where the pipe is,
// the bytes of one frame, how often the reader takes one, which lights each
// triplet reaches in either of ambxd's modes, and the part of a screen that
// each triplet stands for. Everything else of ours may use it; it uses
// nothing else of ours, and it is all inline: a program takes only what it
// uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ambx::protocol {

// A named pipe that ambxd opens once per frame and never creates. The macro
// joins it into help texts at compile time.
#define AMBX_PIPE_PATH "/tmp/AMBXPIPE"
constexpr const char *pipe_path = AMBX_PIPE_PATH;

// One frame per opening: a header that the reader never looks at, then five
// red-green-blue triplets.
constexpr size_t frame_header_size = 4;
constexpr int triplet_count = 5;
constexpr size_t frame_size = frame_header_size + 3 * triplet_count;

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    friend bool operator==(const Rgb &, const Rgb &) = default;
};

using Colours = std::array<Rgb, triplet_count>;

constexpr size_t triplet_offset(int index)
{
    return frame_header_size + 3 * static_cast<size_t>(index);
}

constexpr Rgb read_triplet(const uint8_t (&frame)[frame_size], int index)
{
    const size_t at = triplet_offset(index);
    return {frame[at], frame[at + 1], frame[at + 2]};
}

constexpr void write_triplet(uint8_t (&frame)[frame_size], int index, Rgb colour)
{
    const size_t at = triplet_offset(index);
    frame[at] = colour.red;
    frame[at + 1] = colour.green;
    frame[at + 2] = colour.blue;
}

// A frame as a writer builds it; the header stays zero.
struct Frame {
    uint8_t bytes[frame_size] = {};

    constexpr void set_triplet(int index, Rgb colour) { write_triplet(bytes, index, colour); }
    constexpr Rgb triplet(int index) const { return read_triplet(bytes, index); }
};

constexpr Frame frame_of(const Colours &colours)
{
    Frame frame;
    for (int t = 0; t < triplet_count; ++t) frame.set_triplet(t, colours[static_cast<size_t>(t)]);
    return frame;
}

// ambxd's tick. In fader mode it takes at most one frame per tick, and
// without a writer that paces it, it pauses this long between openings; a
// writer gains nothing by writing faster.
constexpr long reader_tick_ns = 12'500'000;

constexpr int light_count = 5;

// Direct mode: light address a, in the order of sending, shows triplet
// direct_triplet_of_light[a].
constexpr std::array<int, light_count> direct_triplet_of_light = {1, 2, 1, 3, 2};

// Fader mode: target slot s holds triplet fader_triplet_of_slot[s] and drives
// light address fader_light_order[s]. So light addresses 2, 3 and 4 show
// other triplets than in direct mode, on purpose: the two maps stay apart.
constexpr std::array<int, light_count> fader_triplet_of_slot = {1, 2, 1, 3, 2};
constexpr std::array<int, light_count> fader_light_order = {0, 2, 3, 4, 1};

// Triplets 0 and 4 reach no light in either mode.
constexpr bool triplet_shown(int triplet) { return triplet >= 1 && triplet <= 3; }

// A rectangle in fractions of a picture: x from the left edge, y from the
// top, 0 to 1, with x0 < x1 and y0 < y1.
struct Region {
    double x0 = 0;
    double y0 = 0;
    double x1 = 1;
    double y1 = 1;

    friend bool operator==(const Region &, const Region &) = default;
};

using Regions = std::array<Region, triplet_count>;

// The lights beside a screen: the two top corners, the left edge, the whole
// middle and the right edge. Triplets 1 to 3, the ones ambxd shows, cover the
// full height.
constexpr Regions screen_regions{{
    {0.0, 0.0, 0.5, 0.5},
    {0.0, 0.0, 0.2, 1.0},
    {0.2, 0.0, 0.8, 1.0},
    {0.8, 0.0, 1.0, 1.0},
    {0.5, 0.0, 1.0, 0.5},
}};

} // namespace ambx::protocol
