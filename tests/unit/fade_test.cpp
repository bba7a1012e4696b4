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

// Fades as long as -f allows, up to about 24.8 days: every value between
// origin and target, as close to the straight line as rounding down allows.
TEST_F(Fade, LongestFadesStayOnTheLineBetweenOriginAndTarget)
{
    for (const uint32_t span : {16'843'009u, 16'843'010u, 100'000'000u, 2'147'483'647u}) {
        set(fade.current, {0, 255, 100});
        set(fade.target, {255, 0, 200});
        fade_start(&fade, 1000, 1000 + span);
        for (const uint32_t elapsed : {span / 4, span / 2, span - span / 4, span - 1}) {
            fade_update(&fade, 1000 + elapsed);
            const double part = double(elapsed) / span;
            const Channels on_line = {uint8_t(255 * part), uint8_t(255 - 255 * part),
                                      uint8_t(100 + 100 * part)};
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(fade.current[c], on_line[c], 1)
                    << "span " << span << ", elapsed " << elapsed << ", channel " << c;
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
