/*
 * Feeds hand-built datagrams to paint_leds and checks the five triplet colours that
 * colours_of_strip averages from the painted strip. Most checks start from a fresh strip, so a
 * result depends on one datagram alone; the range test keeps one strip across datagrams, because
 * what an earlier one left behind is its subject. LED groups come either from the default even
 * split or from texts that read_led_group parses.
 */
#include "tools/ambx-bridge/raw_leds.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using ambx::bridge::LedGroups;
using ambx::bridge::LedStrip;
using ambx::bridge::RawFault;
using ambx::bridge::read_led_group;
using ambx::protocol::Rgb;

constexpr int64_t second = 1'000'000'000;

// One datagram on a fresh strip; nothing when it is dropped.
std::optional<ambx::protocol::Colours> colours_from_leds(const std::vector<uint8_t> &datagram,
                                                         const LedGroups &groups)
{
    LedStrip strip;
    if (ambx::bridge::paint_leds(datagram, strip).fault != RawFault::none) return std::nullopt;
    return ambx::bridge::colours_of_strip(strip, groups);
}

std::vector<uint8_t> joined(std::vector<uint8_t> header, const std::vector<uint8_t> &leds)
{
    header.insert(header.end(), leds.begin(), leds.end());
    return header;
}

// LED i has red i, green 100 + i, blue 7.
std::vector<uint8_t> numbered_leds(int count)
{
    std::vector<uint8_t> bytes;
    // The casts are needed because a braced list refuses to narrow an int to a byte. Red and green
    // differ in each LED, so swapped channels or a wrong LED show up in the averages.
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), {uint8_t(i), uint8_t(100 + i), 7});
    return bytes;
}

TEST(RawLedsTest, FiveEvenGroupsByDefault)
{
    struct Case {
        int leds;
        uint8_t reds[5]; // the average red of each triplet
    };
    // The expected reds fit groups that start at t * leds / 5, rounded down: 12 LEDs give starts
    // 0, 2, 4, 7 and 9. With fewer than five LEDs neighbours share one: for 3 LEDs the starts are
    // 0, 0, 1, 1 and 2, so no triplet is left without a colour.
    const Case cases[] = {
        {5, {0, 1, 2, 3, 4}},   {10, {1, 3, 5, 7, 9}}, // pairs: (0+1)/2 rounds to 1
        {12, {1, 3, 5, 8, 10}},                        // groups 0-1, 2-3, 4-6, 7-8, 9-11
        {1, {0, 0, 0, 0, 0}},   {3, {0, 0, 1, 1, 2}},
    };
    for (const Case &c : cases) {
        const auto colours = colours_from_leds(numbered_leds(c.leds), LedGroups{});
        ASSERT_TRUE(colours) << c.leds;
        for (int t = 0; t < 5; ++t) {
            EXPECT_EQ((*colours)[t].red, c.reds[t]) << c.leds << " LEDs, triplet " << t;
            // Each LED's green is its red plus 100, so the average and its rounding move by
            // exactly 100.
            EXPECT_EQ((*colours)[t].green, 100 + c.reds[t]);
            EXPECT_EQ((*colours)[t].blue, 7);
        }
    }
}

TEST(RawLedsTest, GivenGroupsOverrideTheirTripletOnly)
{
    LedGroups groups{};
    ASSERT_TRUE(read_led_group("1=2-4", groups));
    ASSERT_TRUE(read_led_group("3=8-100", groups)); // past the end: what came
    const auto colours = colours_from_leds(numbered_leds(10), groups);
    ASSERT_TRUE(colours);
    EXPECT_EQ((*colours)[1].red, 3);
    // The default group of triplet 3 would be LEDs 6-7 with red 7, so 9 can only come from the
    // given group, cut off at LED 9.
    EXPECT_EQ((*colours)[3].red, 9); // (8 + 9) / 2 rounded
    // Triplets 0 and 4 were not given and keep their default pairs: LEDs 0-1 round to 1, LEDs 8-9
    // to 9.
    EXPECT_EQ((*colours)[0].red, 1);
    EXPECT_EQ((*colours)[4].red, 9);

    ASSERT_TRUE(read_led_group("2=50-60", groups)); // beyond every LED that came: black
    EXPECT_EQ((*colours_from_leds(numbered_leds(10), groups))[2], (Rgb{}));
}

// The length tells the layouts apart: a datagram of whole LEDs is plain
// whatever its first byte, and a header is read only where its length leaves
// the remainder that whole LEDs never do.
TEST(RawLedsTest, EachLayoutIsReadOrDroppedWithItsReason)
{
    // Must stay constexpr: the cases split it into two bytes inside braced lists, where only a
    // constant that fits may narrow to uint8_t.
    constexpr size_t most = ambx::bridge::udp_raw_most_leds;
    struct Case {
        const char *name;
        std::vector<uint8_t> datagram;
        RawFault fault;
        uint8_t first_red = 0; // of triplet 0
        // The default is what a datagram without a timeout of its own gets, and a DRGB timeout of
        // 0 is expected to give the same.
        int64_t silence_ns = ambx::bridge::udp_raw_silence_ns;
    };
    // The remainder of the length by 3 decides. Five LEDs behind a 2-byte header make 17 bytes,
    // remainder 2; behind a 4-byte header 19 bytes, remainder 1. The plain cases with first byte 2
    // or 4 are 3 + 12 = 15 bytes, remainder 0, so that byte is simply the red of LED 0. DNRGB
    // carries its first LED in bytes 2 and 3, high byte first.
    const Case cases[] = {
        {"plain", numbered_leds(5), RawFault::none},
        {"plain, first byte 2", joined({2, 9, 9}, numbered_leds(4)), RawFault::none, 2},
        {"plain, first byte 4", joined({4, 9, 9}, numbered_leds(4)), RawFault::none, 4},
        {"DRGB", joined({2, 7}, numbered_leds(5)), RawFault::none, 0, 7 * second},
        {"DRGB, timeout 0", joined({2, 0}, numbered_leds(5)), RawFault::none},
        {"DRGB, kept", joined({2, 255}, numbered_leds(5)), RawFault::none, 0,
         ambx::bridge::udp_raw_never_lost},
        {"DNRGB from 0", joined({4, 1, 0, 0}, numbered_leds(5)), RawFault::none, 0, second},
        {"empty", {}, RawFault::empty},
        {"one byte", {4}, RawFault::not_whole_leds},
        {"WARLS (1) is not read", joined({1, 2}, numbered_leds(5)), RawFault::not_whole_leds},
        {"DRGBW (3) is not read", joined({3, 2, 9, 9}, numbered_leds(5)), RawFault::not_whole_leds},
        {"DRGB, no LEDs", {2, 2}, RawFault::no_leds},
        {"DNRGB, no LEDs", {4, 2, 0, 1}, RawFault::no_leds},
        {"plain, too long", std::vector<uint8_t>(3 * most + 3), RawFault::too_many_leds},
        {"plain, longest", std::vector<uint8_t>(3 * most), RawFault::none},
        {"DNRGB past the last LED kept", joined({4, 2, most >> 8, most & 0xFF}, {1, 2, 3}),
         RawFault::too_many_leds},
        {"DNRGB ending at the last LED kept",
         joined({4, 0, (most - 1) >> 8, (most - 1) & 0xFF}, {1, 2, 3}), RawFault::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LedStrip strip;
        const auto read = ambx::bridge::paint_leds(c.datagram, strip);
        EXPECT_EQ(read.fault, c.fault) << ambx::bridge::fault_text(read.fault);
        if (read.fault != RawFault::none) {
            // The strip is new for each case, so a count of 0 proves that the datagram was refused
            // before anything was painted.
            EXPECT_EQ(strip.count, 0u) << "a dropped datagram painted the strip";
            continue;
        }
        EXPECT_EQ(read.silence_ns, c.silence_ns);
        EXPECT_EQ(ambx::bridge::colours_of_strip(strip, LedGroups{})[0].red, c.first_red);
    }
}

// DNRGB paints a range and keeps the rest, so a long strip arrives in parts;
// plain and DRGB paint the whole strip, and what a longer one left is gone.
TEST(RawLedsTest, RangesPaintPartsOfTheStrip)
{
    LedStrip strip;
    LedGroups groups{};
    // Groups of a single LED give its exact colour with no averaging, so LED 0 and LED 1000 can be
    // watched separately.
    ASSERT_TRUE(read_led_group("0=0-0", groups));
    ASSERT_TRUE(read_led_group("4=1000-1000", groups));
    auto paint = [&](std::vector<uint8_t> datagram) {
        EXPECT_EQ(ambx::bridge::paint_leds(datagram, strip).fault, RawFault::none);
        return ambx::bridge::colours_of_strip(strip, groups);
    };
    EXPECT_EQ(paint(joined({4, 2, 0x03, 0xE8}, {9, 8, 7}))[4], (Rgb{9, 8, 7})); // LED 1000
    // The count is the highest painted index plus one, even though LEDs 0 to 999 have not been
    // sent yet.
    EXPECT_EQ(strip.count, 1001u);
    const auto both = paint(joined({4, 2, 0, 0}, {1, 2, 3}));
    EXPECT_EQ(both[0], (Rgb{1, 2, 3}));
    EXPECT_EQ(both[4], (Rgb{9, 8, 7})) << "a range took away the LEDs beside it";
    const auto whole = paint(joined({2, 2}, numbered_leds(10)));
    EXPECT_EQ(strip.count, 10u);
    EXPECT_EQ(whole[4], (Rgb{})) << "LED 1000 outlived a shorter whole strip";
    // Stretches the strip from 10 back to 1001 LEDs. Triplet 1 has no given group, so its even
    // share starts at LED 200, well inside the gap between the ten LEDs and the range, which has
    // to read as black.
    paint(joined({4, 2, 0x03, 0xE8}, {5, 5, 5}));
    EXPECT_EQ(paint(joined({4, 2, 0, 0}, {1, 1, 1}))[1].red, 0)
        << "a shorter strip's end came back between its LEDs and a range";
}

TEST(RawLedsTest, LedGroupSwitch)
{
    // Beside malformed texts, these cover a triplet outside 0 to 4, a range that runs backwards
    // and an LED number that is too large. Spaces and trailing characters are refused as well, so
    // the whole text has to match.
    const char *const wrong[] = {"",      "1",         "1=",    "1=2",    "5=0-1", "-1=0-1",
                                 "1=3-2", "1=0-99999", "1=a-b", "1 =0-1", "1=0-1x"};
    for (const char *text : wrong) {
        LedGroups groups{};
        EXPECT_FALSE(read_led_group(text, groups)) << text;
    }
    LedGroups groups{};
    // First and last are both inclusive, so equal numbers make a valid group of one LED.
    EXPECT_TRUE(read_led_group("4=0-0", groups));
    EXPECT_EQ(groups[4].first, 0);
    EXPECT_EQ(groups[4].last, 0);
}

} // namespace
