// The HTTP API's colours on the test's own clock: a mood colour that fades
// in from what the lights showed, and an off that fades out (the sleep
// timer) and goes dark past the colour stage only at its end.
#include "tools/ambx-bridge/http_colours.h"

#include <gtest/gtest.h>

namespace ambx::bridge {
namespace {

constexpr int64_t s = 1'000'000'000;

protocol::Colours all(protocol::Rgb colour)
{
    protocol::Colours colours;
    colours.fill(colour);
    return colours;
}

TEST(HttpColoursTest, AMoodColourFadesInFromWhatTheLightsShowed)
{
    HttpColours colours;
    MoodRequest mood;
    mood.colours = all({200, 100, 0});
    mood.transition_ns = 2 * s;
    colours.set_mood(mood, all({0, 100, 200}), 10 * s);
    struct Case {
        int64_t at_ns;
        protocol::Rgb shown;
    };
    for (const Case &c : {Case{10 * s, {0, 100, 200}}, Case{11 * s, {100, 100, 100}},
                          Case{12 * s, {200, 100, 0}}, Case{60 * s, {200, 100, 0}}}) {
        colours.advance(c.at_ns);
        Offer offer;
        ASSERT_TRUE(colours.offer(HttpColours::mood_slot, offer));
        EXPECT_EQ(offer.colours, all(c.shown)) << c.at_ns / s << " s";
    }
}

TEST(HttpColoursTest, AnOffThatFadesGoesDarkOnlyAtItsEnd)
{
    HttpColours colours;
    colours.set_off(all({100, 100, 100}), 0, 60 * s);
    struct Case {
        int64_t at_ns;
        protocol::Rgb shown;
        bool dark;
    };
    for (const Case &c : {Case{0, {100, 100, 100}, false}, Case{30 * s, {50, 50, 50}, false},
                          Case{60 * s, {0, 0, 0}, true}}) {
        colours.advance(c.at_ns);
        Offer offer;
        ASSERT_TRUE(colours.offer(HttpColours::off_slot, offer));
        EXPECT_EQ(offer.colours, all(c.shown)) << c.at_ns / s << " s";
        EXPECT_EQ(offer.dark, c.dark) << c.at_ns / s << " s";
        EXPECT_EQ(offer.rank, off_priority);
    }
    EXPECT_EQ(colours.next_change_ns(), ambx::frames::never) << "dark, it holds still";
}

} // namespace
} // namespace ambx::bridge
