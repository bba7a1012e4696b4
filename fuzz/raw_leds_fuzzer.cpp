// Feeds arbitrary datagrams, one after another onto the same strip, to the
// raw-UDP LED reader, with LED groups read the way --leds reads them, so that
// the sanitizers see every byte read, every range painted over what earlier
// datagrams left, and every group that reaches past the LEDs that came.
//
// Input: a byte whose bit t gives triplet t a group of its own, five pairs of
// 2-byte big-endian LED numbers (first, last), then datagrams, each after its
// 2-byte big-endian length (the last one takes what is left).
#include "tools/ambx-bridge/raw_leds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

constexpr size_t groups_size = 1 + 4 * ambx::protocol::triplet_count;

int number_at(const uint8_t *data) { return data[0] << 8 | data[1]; }

ambx::bridge::LedGroups groups_from(const uint8_t *data)
{
    ambx::bridge::LedGroups groups;
    for (int t = 0; t < ambx::protocol::triplet_count; ++t) {
        if ((data[0] >> t & 1) == 0) continue;
        const uint8_t *pair = data + 1 + 4 * t;
        const std::string text = std::to_string(t) + "=" + std::to_string(number_at(pair)) + "-" +
                                 std::to_string(number_at(pair + 2));
        ambx::bridge::read_led_group(text, groups);
    }
    return groups;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < groups_size) return 0;
    const ambx::bridge::LedGroups groups = groups_from(data);
    ambx::bridge::LedStrip strip;
    for (size_t at = groups_size; at + 2 <= size;) {
        const size_t length = std::min<size_t>(number_at(data + at), size - at - 2);
        const auto read = ambx::bridge::paint_leds(std::span(data + at + 2, length), strip);
        at += 2 + length;
        if (read.fault != ambx::bridge::RawFault::none) continue;
        const ambx::protocol::Colours colours = ambx::bridge::colours_of_strip(strip, groups);
        volatile uint8_t sink = colours[0].red + colours[4].blue;
        (void)sink;
    }
    return 0;
}
