#include "fader/fade.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace ambx {
namespace {

using Channels = std::array<uint8_t, 3>;

class Fade : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(fade_init(&fade, 3), 0); }
    void TearDown() override { fade_free(&fade); }

    void set(uint8_t *channels, const Channels &values) { memcpy(channels, values.data(), 3); }
    Channels get(const uint8_t *channels) { return {channels[0], channels[1], channels[2]}; }

    fade_state fade{};
};

// Three channels fading 0 to 255, 255 to 0 and 100 to 200 over 125 ms: rounded
// down whichever way they move. Placed where the millisecond counter does not
// wrap, where it wraps during the fade, and where it wraps right after the end.
TEST_F(Fade, ValuesOverTheSpanRoundDownWhereverTheCounterWraps)
{
    struct Row {
        uint32_t elapsed;
        Channels values;
    };
    const Row rows[] = {
        {0, {0, 255, 100}},    {1, {2, 252, 100}},    {13, {26, 228, 110}},
        {62, {126, 128, 149}}, {63, {128, 126, 150}}, {124, {252, 2, 199}},
        {125, {255, 0, 200}},  {126, {255, 0, 200}},  {5000, {255, 0, 200}},
    };
    for (const uint32_t start : {1000u, 0xFFFFFFFFu - 60, 0xFFFFFFFFu - 130}) {
        set(fade.current, {0, 255, 100});
        set(fade.target, {255, 0, 200});
        fade_start(&fade, start, start + 125);
        for (const Row &row : rows) {
            fade_update(&fade, start + row.elapsed);
            EXPECT_EQ(get(fade.current), row.values)
                << "start " << start << ", elapsed " << row.elapsed;
        }
    }
}

TEST_F(Fade, StartsAsAZeroBlockOfThreeArraysThatStaysZero)
{
    EXPECT_EQ(fade.count, 3u);
    EXPECT_EQ(fade.target, fade.current + 3);
    EXPECT_EQ(fade.origin, fade.current + 6);
    for (const uint32_t t : {0u, 1u, 125u, 0xFFFFFFFFu}) {
        fade_update(&fade, t);
        EXPECT_EQ(get(fade.current), (Channels{0, 0, 0})) << "t " << t;
    }
    EXPECT_EQ(get(fade.target), (Channels{0, 0, 0}));
    EXPECT_EQ(get(fade.origin), (Channels{0, 0, 0}));
}

// A fade started during another continues from the values shown, and a second
// start right after the first changes only the times.
TEST_F(Fade, EachStartSetsOutFromCurrentWithItsOwnTimes)
{
    set(fade.current, {40, 80, 120});
    set(fade.target, {140, 180, 220});
    fade_start(&fade, 0, 100);
    fade_update(&fade, 50);
    ASSERT_EQ(get(fade.current), (Channels{90, 130, 170}));
    fade_start(&fade, 50, 150);
    fade_start(&fade, 60, 160);
    EXPECT_EQ(get(fade.origin), (Channels{90, 130, 170}));
    fade_update(&fade, 110);
    EXPECT_EQ(get(fade.current), (Channels{115, 155, 195}));
}

} // namespace
} // namespace ambx
