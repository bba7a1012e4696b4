// A raw UDP datagram of LED colours (R,G,B for each LED in order, nothing
// else) turned into five colours: each triplet the average of a contiguous
// group of LEDs. Pure, over the datagram's bytes.
#pragma once

#include "frames/colours.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ambx::bridge {

// Grabbers offer raw UDP with E1.31's port 5568 as the default, which the
// bridge's E1.31 input holds; 19446 is where LED controllers take raw RGB
// from grabbers, so a grabber set up for one of those works unchanged.
constexpr uint16_t udp_raw_default_port = 19446;
// A receive buffer's worth; a datagram beyond it is dropped.
constexpr size_t udp_raw_most_leds = 1365;

struct LedGroup {
    int first = -1; // from 0; -1: the triplet's share of an even split
    int last = -1;
};

using LedGroups = std::array<LedGroup, frames::triplet_count>;

// `N=FIRST-LAST` with N a triplet 0-4 and LEDs counted from 0.
bool read_led_group(std::string_view text, LedGroups &groups);

// Nothing for a datagram that is empty, too long, or not whole LEDs.
std::optional<frames::Colours> colours_from_leds(std::span<const uint8_t> datagram,
                                                 const LedGroups &groups);

} // namespace ambx::bridge
