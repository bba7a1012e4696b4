#include "tools/ambx-bridge/raw_leds.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ambx::bridge::colours_from_leds;
using ambx::bridge::LedGroups;
using ambx::bridge::read_led_group;
using ambx::frames::Rgb;

// LED i has red i, green 100 + i, blue 7.
std::vector<uint8_t> numbered_leds(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), {uint8_t(i), uint8_t(100 + i), 7});
    return bytes;
}

TEST(RawLedsTest, FiveEvenGroupsByDefault)
{
    struct Case {
        int leds;
        uint8_t reds[5]; // the average red of each triplet
    };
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
    EXPECT_EQ((*colours)[3].red, 9); // (8 + 9) / 2 rounded
    EXPECT_EQ((*colours)[0].red, 1);
    EXPECT_EQ((*colours)[4].red, 9);

    ASSERT_TRUE(read_led_group("2=50-60", groups)); // beyond every LED that came: black
    EXPECT_EQ((*colours_from_leds(numbered_leds(10), groups))[2], (Rgb{}));
}

TEST(RawLedsTest, DatagramsThatAreNotWholeLedsAreDropped)
{
    EXPECT_FALSE(colours_from_leds({}, LedGroups{}));
    EXPECT_FALSE(colours_from_leds(std::vector<uint8_t>(4), LedGroups{}));
    EXPECT_FALSE(colours_from_leds(std::vector<uint8_t>(3 * ambx::bridge::udp_raw_most_leds + 3),
                                   LedGroups{}));
    EXPECT_TRUE(
        colours_from_leds(std::vector<uint8_t>(3 * ambx::bridge::udp_raw_most_leds), LedGroups{}));
}

TEST(RawLedsTest, LedGroupSwitch)
{
    const char *const wrong[] = {"",      "1",         "1=",    "1=2",    "5=0-1", "-1=0-1",
                                 "1=3-2", "1=0-99999", "1=a-b", "1 =0-1", "1=0-1x"};
    for (const char *text : wrong) {
        LedGroups groups{};
        EXPECT_FALSE(read_led_group(text, groups)) << text;
    }
    LedGroups groups{};
    EXPECT_TRUE(read_led_group("4=0-0", groups));
    EXPECT_EQ(groups[4].first, 0);
    EXPECT_EQ(groups[4].last, 0);
}

} // namespace
