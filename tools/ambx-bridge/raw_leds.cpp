#include "tools/ambx-bridge/raw_leds.h"

#include "tools/common/arguments.h"

#include <algorithm>

namespace ambx::bridge {
namespace {

struct Span {
    int first;
    int last; // inclusive; below first when the group holds none of the LEDs that came
};

// Five groups as even as the count allows; with fewer than five LEDs some
// triplets share one.
Span even_share(int triplet, int count)
{
    const int first = triplet * count / frames::triplet_count;
    const int last = std::max(first, (triplet + 1) * count / frames::triplet_count - 1);
    return {first, std::min(last, count - 1)};
}

Span group_span(const LedGroups &groups, int triplet, int count)
{
    const LedGroup &group = groups[triplet];
    if (group.first < 0) return even_share(triplet, count);
    return {group.first, std::min(group.last, count - 1)};
}

frames::Rgb average(std::span<const uint8_t> datagram, Span span)
{
    if (span.last < span.first) return {};
    unsigned sum[3] = {};
    for (int led = span.first; led <= span.last; ++led)
        for (int c = 0; c < 3; ++c) sum[c] += datagram[3 * static_cast<size_t>(led) + c];
    const unsigned count = static_cast<unsigned>(span.last - span.first + 1);
    auto mean = [count](unsigned total) {
        return static_cast<uint8_t>((total + count / 2) / count);
    };
    return {mean(sum[0]), mean(sum[1]), mean(sum[2])};
}

} // namespace

bool read_led_group(std::string_view text, LedGroups &groups)
{
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view leds = text.substr(equals + 1);
    const size_t dash = leds.find('-');
    if (dash == std::string_view::npos) return false;
    const auto triplet = tools::parse_number(text.substr(0, equals), 0, frames::triplet_count - 1);
    const auto first = tools::parse_number(leds.substr(0, dash), 0, udp_raw_most_leds - 1);
    const auto last = tools::parse_number(leds.substr(dash + 1), 0, udp_raw_most_leds - 1);
    if (!triplet || !first || !last || *last < *first) return false;
    groups[*triplet] = {static_cast<int>(*first), static_cast<int>(*last)};
    return true;
}

std::optional<frames::Colours> colours_from_leds(std::span<const uint8_t> datagram,
                                                 const LedGroups &groups)
{
    if (datagram.empty() || datagram.size() % 3 != 0 || datagram.size() > 3 * udp_raw_most_leds)
        return std::nullopt;
    const int count = static_cast<int>(datagram.size() / 3);
    frames::Colours colours;
    for (int t = 0; t < frames::triplet_count; ++t)
        colours[t] = average(datagram, group_span(groups, t, count));
    return colours;
}

} // namespace ambx::bridge
