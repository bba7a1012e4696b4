/*
 * Paints datagrams of LED colours onto a strip and averages that strip into one colour per
 * triplet. `paint_leds` first has the header and length judged by `layout_of`, and touches the
 * strip only once nothing can fail any more. `colours_of_strip` then works from the strip alone,
 * so colours can be taken after a partial update too. Bytes past the strip's count stay zero,
 * which lets a later piece leave a gap that shows as black.
 */
#include "tools/ambx-bridge/raw_leds.h"

#include "parsing/arguments.h"

#include <algorithm>
#include <cstring>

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
    // Twelve LEDs give triplet 1 the LEDs 2 to 3 (12 / 5, then 24 / 5 - 1). Three LEDs give the
    // triplets 0, 0, 1, 1 and 2, the max keeping each from coming out empty. For an empty strip
    // the last becomes -1, which `average` takes as black.
    const int first = triplet * count / protocol::triplet_count;
    const int last = std::max(first, (triplet + 1) * count / protocol::triplet_count - 1);
    return {first, std::min(last, count - 1)};
}

Span group_span(const LedGroups &groups, int triplet, int count)
{
    const LedGroup &group = groups[triplet];
    if (group.first < 0) return even_share(triplet, count);
    // A configured group may lie partly or wholly past the strip: 10-19 on 15 LEDs is averaged
    // over 10 to 14, and on 5 LEDs becomes 10 to 4, which is black.
    return {group.first, std::min(group.last, count - 1)};
}

protocol::Rgb average(std::span<const uint8_t> leds, Span span)
{
    if (span.last < span.first) return {};
    unsigned sum[3] = {};
    for (int led = span.first; led <= span.last; ++led)
        for (int c = 0; c < 3; ++c) sum[c] += leds[3 * static_cast<size_t>(led) + c];
    const unsigned count = static_cast<unsigned>(span.last - span.first + 1);
    auto mean = [count](unsigned total) {
        // Adding half the count rounds to nearest: a total of 5 over 2 LEDs gives 3, not 2.
        return static_cast<uint8_t>((total + count / 2) / count);
    };
    return {mean(sum[0]), mean(sum[1]), mean(sum[2])};
}

constexpr uint8_t drgb = 2;
constexpr uint8_t dnrgb = 4;
constexpr uint8_t timeout_never = 255;
constexpr int64_t nanoseconds_per_second = 1'000'000'000;

struct Layout {
    RawFault fault = RawFault::none;
    size_t header = 0;
    size_t first_led = 0;
    bool whole_strip = true; // the LEDs after the last one sent are no more
    int64_t silence_ns = udp_raw_silence_ns;
};

// 0 is no time at all to WLED; here it is the plain datagram's silence, so
// that every datagram shows.
int64_t silence_of(uint8_t timeout)
{
    if (timeout == timeout_never) return udp_raw_never_lost;
    if (timeout == 0) return udp_raw_silence_ns;
    return timeout * nanoseconds_per_second;
}

// The length says the layout: a header of 2 or 4 bytes leaves a remainder
// that whole LEDs never do.
Layout layout_of(std::span<const uint8_t> datagram)
{
    Layout layout;
    if (datagram.empty()) return {RawFault::empty};
    switch (datagram.size() % 3) {
    case 0: return layout;
    case 2:
        if (datagram[0] != drgb) return {RawFault::not_whole_leds};
        layout.header = 2;
        break;
    case 1:
        // One byte also leaves remainder 1, so the size is checked before bytes 2 and 3 are read.
        if (datagram[0] != dnrgb || datagram.size() < 4) return {RawFault::not_whole_leds};
        layout.header = 4;
        // Bytes 1 and 44 make LED 300.
        layout.first_led = static_cast<size_t>(datagram[2] << 8 | datagram[3]);
        layout.whole_strip = false;
        break;
    }
    if (datagram.size() == layout.header) return {RawFault::no_leds};
    layout.silence_ns = silence_of(datagram[1]);
    return layout;
}

} // namespace

bool read_led_group(std::string_view text, LedGroups &groups)
{
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view leds = text.substr(equals + 1);
    const size_t dash = leds.find('-');
    if (dash == std::string_view::npos) return false;
    const auto triplet =
        parsing::parse_number(text.substr(0, equals), 0, protocol::triplet_count - 1);
    const auto first = parsing::parse_number(leds.substr(0, dash), 0, udp_raw_most_leds - 1);
    const auto last = parsing::parse_number(leds.substr(dash + 1), 0, udp_raw_most_leds - 1);
    // The groups are written only after every part has passed, so a bad text leaves them
    // unchanged.
    if (!triplet || !first || !last || *last < *first) return false;
    groups[*triplet] = {static_cast<int>(*first), static_cast<int>(*last)};
    return true;
}

RawDatagram paint_leds(std::span<const uint8_t> datagram, LedStrip &strip)
{
    const Layout layout = layout_of(datagram);
    if (layout.fault != RawFault::none) return {layout.fault};
    const std::span<const uint8_t> leds = datagram.subspan(layout.header);
    const size_t count = leds.size() / 3;
    // Must come before the copy: the index can be as high as 65535. LED 1300 with 65 more just
    // fits, with 66 it does not.
    if (layout.first_led + count > udp_raw_most_leds) return {RawFault::too_many_leds};
    memcpy(strip.bytes.data() + 3 * layout.first_led, leds.data(), leds.size());
    if (layout.whole_strip) {
        // What a longer datagram before set beyond the new end must not come back.
        if (strip.count > count)
            memset(strip.bytes.data() + 3 * count, 0, 3 * (strip.count - count));
        strip.count = count;
    } else {
        // A piece can only lengthen the strip, since one from the middle says nothing about where
        // the strip ends.
        strip.count = std::max(strip.count, layout.first_led + count);
    }
    return {RawFault::none, layout.silence_ns};
}

protocol::Colours colours_of_strip(const LedStrip &strip, const LedGroups &groups)
{
    const int count = static_cast<int>(strip.count);
    const std::span<const uint8_t> leds(strip.bytes.data(), 3 * strip.count);
    protocol::Colours colours;
    for (int t = 0; t < protocol::triplet_count; ++t)
        colours[t] = average(leds, group_span(groups, t, count));
    return colours;
}

const char *fault_text(RawFault fault)
{
    switch (fault) {
    case RawFault::none: return "taken";
    case RawFault::empty: return "empty";
    case RawFault::not_whole_leds:
        return "not whole LEDs (R,G,B each), nor a DRGB (2) or DNRGB (4) header before them";
    case RawFault::no_leds: return "a header without LEDs";
    case RawFault::too_many_leds: return "LEDs past the 1365 kept";
    }
    return "?";
}

} // namespace ambx::bridge
