// What one picture shows of letterbox bars (above and below the film) and
// pillarbox bars (left and right of it).
//
// Each edge is scanned inward along lines at 1/3 and 2/3 of the other
// direction, away from the corners where channel logos sit, for the first
// pixel with a channel above the threshold; a bar is at most a third of the
// picture deep. The bars of a film are as thick at both ends. Subtitles
// often sit inside the bottom bar: a trailing bar that is thinner but dark at
// the picture's edge and where the leading bar ends is taken as the leading
// bar's twin with something written on it.
#pragma once

#include "tools/ambx-grab/pixel_channels.h"

#include <optional>

namespace ambx::grab {

// Any channel at or below 5 % counts as black (noise of a compressed film).
constexpr int default_black_threshold = 13;

struct BarEvidence {
    // The thickness in pixels of each of the two bars (0: no bars); none
    // when the picture says nothing either way: dark throughout, or the two
    // ends disagree.
    std::optional<int> letterbox;
    std::optional<int> pillarbox;
};

// Ends that may differ by this much are the same bar (a film scaled to an
// odd number of lines, a soft edge).
int bar_tolerance(int length);

BarEvidence measure_bars(const Picture &picture, const PixelChannels &channels,
                         int threshold = default_black_threshold);

} // namespace ambx::grab
