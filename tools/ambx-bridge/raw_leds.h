// A raw UDP datagram of LED colours turned into five colours, each triplet
// the average of a contiguous group of LEDs. Pure, over the datagram's bytes
// and the strip the earlier datagrams painted.
//
// Three layouts share the port, told apart by their length alone, so that a
// plain datagram is never mistaken for one with a header:
// - plain RGB: R,G,B for each LED from the first, nothing else (3n bytes);
// - WLED's DRGB: 2, a timeout byte, then R,G,B from the first LED (2 + 3n);
// - WLED's DNRGB: 4, a timeout byte, the first LED's index big-endian, then
//   R,G,B from that LED on (4 + 3n), for strips longer than one datagram.
#pragma once

#include "protocol/pipe_protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace ambx::bridge {

// Grabbers offer raw UDP with E1.31's port 5568 as the default, which the
// bridge's E1.31 input holds; 19446 is where LED controllers take raw RGB
// from grabbers, so a grabber set up for one of those works unchanged.
constexpr uint16_t udp_raw_default_port = 19446;
// A receive buffer's worth; a datagram beyond it is dropped.
constexpr size_t udp_raw_most_leds = 1365;
constexpr size_t udp_raw_largest_datagram = 4 + 3 * udp_raw_most_leds;
// The protocol has no goodbye: a sender is gone after this much silence,
// unless its header asks for another time.
constexpr int64_t udp_raw_silence_ns = 2'500'000'000;
constexpr int64_t udp_raw_never_lost = std::numeric_limits<int64_t>::max();

struct LedGroup {
    int first = -1; // from 0; -1: the triplet's share of an even split
    int last = -1;
};

using LedGroups = std::array<LedGroup, protocol::triplet_count>;

// `N=FIRST-LAST` with N a triplet 0-4 and LEDs counted from 0.
bool read_led_group(std::string_view text, LedGroups &groups);

// The LEDs as the datagrams so far have set them.
struct LedStrip {
    std::array<uint8_t, 3 * udp_raw_most_leds> bytes{};
    size_t count = 0; // LEDs 0 to count - 1 are the strip
};

enum class RawFault {
    none,
    empty,
    not_whole_leds, // neither 3n bytes nor a DRGB or DNRGB header before 3n bytes
    no_leds,        // a header and nothing after it
    too_many_leds,  // LEDs that end past the most kept
};

struct RawDatagram {
    RawFault fault = RawFault::none;
    // The silence after which the sender is lost; udp_raw_never_lost when
    // its header asks to be kept.
    int64_t silence_ns = udp_raw_silence_ns;
};

// Sets the datagram's LEDs on the strip; a dropped datagram leaves it as it was.
RawDatagram paint_leds(std::span<const uint8_t> datagram, LedStrip &strip);
protocol::Colours colours_of_strip(const LedStrip &strip, const LedGroups &groups);
// Why a datagram was dropped, for messages.
const char *fault_text(RawFault fault);

} // namespace ambx::bridge
