// A light's fades and flashes on the test's own clock: where a fade is
// halfway, what a flash shows in each half-second, and that both give the
// held colour back when they end.
#include "tools/ambx-bridge/light_motion.h"

#include <gtest/gtest.h>

namespace {

using ambx::bridge::LightMotion;
using ambx::protocol::Colours;
using ambx::protocol::Rgb;

constexpr int64_t ms = 1'000'000;
Colours all(Rgb colour)
{
    Colours colours;
    colours.fill(colour);
    return colours;
}
// The values are chosen so that halves and quarters come out whole.
const Colours red = all({200, 0, 0});
const Colours blue = all({0, 0, 100});

TEST(LightMotionTest, AFadeGoesFromWhatWasShownToWhatIsHeld)
{
    LightMotion motion;
    // The fade starts at 1000 ms and lasts 2000 ms, so it ends at 3000 ms.
    motion.fade(red, 1000 * ms, 2000 * ms);
    struct Case {
        int64_t at_ns;
        Colours shown;
        bool fading;
    };
    // At 2500 ms three quarters have passed: red is 200 * 0.25 = 50 and blue is 100 * 0.75 = 75.
    // The end itself no longer counts as fading.
    for (const Case &c : {Case{1000 * ms, red, true}, Case{2000 * ms, all({100, 0, 50}), true},
                          Case{2500 * ms, all({50, 0, 75}), true}, Case{3000 * ms, blue, false},
                          Case{9000 * ms, blue, false}}) {
        SCOPED_TRACE(c.at_ns / ms);
        EXPECT_EQ(motion.shown(blue, c.at_ns), c.shown);
        EXPECT_EQ(motion.fading(c.at_ns), c.fading);
    }
    // While a fade runs, the next change is one tick away, but never later than its end.
    EXPECT_EQ(motion.next_change_ns(2000 * ms), 2000 * ms + ambx::protocol::reader_tick_ns);
    EXPECT_EQ(motion.next_change_ns(2995 * ms), 3000 * ms) << "the end is a change of its own";
    EXPECT_EQ(motion.next_change_ns(3000 * ms), ambx::frames::never);
}

TEST(LightMotionTest, AFlashBlinksAndGivesTheLightBack)
{
    LightMotion motion;
    motion.flash(red, 0, 2000 * ms);
    struct Case {
        int64_t at_ns;
        Colours shown;
    };
    // Lit and dark take turns every 500 ms, beginning lit, and each boundary belongs to the
    // half-second it opens. 1999 ms lies in the fourth, which is dark.
    for (const Case &c :
         {Case{0, red}, Case{499 * ms, red}, Case{500 * ms, Colours{}}, Case{1000 * ms, red},
          Case{1999 * ms, Colours{}}, Case{2000 * ms, blue}}) {
        SCOPED_TRACE(c.at_ns / ms);
        EXPECT_EQ(motion.shown(blue, c.at_ns), c.shown);
    }
    // A flash changes only at these boundaries, so 1700 ms waits for 2000 ms, which is also its
    // end.
    EXPECT_EQ(motion.next_change_ns(100 * ms), 500 * ms);
    EXPECT_EQ(motion.next_change_ns(1700 * ms), 2000 * ms);
    EXPECT_FALSE(motion.flashing(2000 * ms));
}

} // namespace
