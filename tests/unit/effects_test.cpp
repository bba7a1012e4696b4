// The effects on a clock of the test's own: exact colours where the effect
// is a steady motion, and for the flickering ones what a person would call
// them (warm, bluish, red to yellow) and the same flicker for the same seed.
#include "effects/effect.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using ambx::effects::EffectParameters;
using ambx::protocol::Colours;
using ambx::protocol::Rgb;

// Times are in nanoseconds and handed to the effect as an argument, so a day of sunrise is tested
// without waiting.
constexpr int64_t ms = 1'000'000;
constexpr int64_t s = 1000 * ms;

// The five places from three colours: the left one fills 0 and 1, the middle 2, the right 3 and 4.
// That is why the tests below read places 1, 2 and 3 as left, middle and right.
Colours three(Rgb left, Rgb middle, Rgb right) { return {left, left, middle, right, right}; }
Colours one(Rgb colour) { return three(colour, colour, colour); }

// `change` works on a copy of the effect's defaults, so no case leaks into the next; left empty,
// the defaults stand. An unknown name fails the test and gives black instead of following a null
// pointer.
Colours run(const char *name, int64_t elapsed_ns,
            const std::function<void(EffectParameters &)> &change = {})
{
    const ambx::effects::EffectKind *kind = ambx::effects::find_effect(name);
    if (kind == nullptr) {
        ADD_FAILURE() << "no effect " << name;
        return {};
    }
    EffectParameters parameters = kind->defaults;
    if (change) change(parameters);
    return ambx::effects::effect_colours(*kind, parameters, elapsed_ns);
}

std::string hex(const Colours &colours)
{
    std::string text;
    for (const Rgb &c : colours) {
        // Six digits, a space and the closing zero fill the eight bytes exactly.
        char part[8];
        snprintf(part, sizeof part, "%02X%02X%02X ", c.red, c.green, c.blue);
        text += part;
    }
    return text;
}

TEST(EffectsTest, SteadyEffectsShowTheirColoursAtTheirTimes)
{
    struct Case {
        const char *name;
        int64_t elapsed_ns;
        std::function<void(EffectParameters &)> change;
        Colours expected;
    };
    // The colour loop takes 20 s from red to green, so at speed 2 it is there after 10 s. Half
    // brightness turns 255 into 127.5, shown as 128: values round to the nearest. A sunrise of one
    // minute is 0.2 of the way at 12 s and 0.45 at 27 s, and speed 10 leaves that unchanged.
    const Case cases[] = {
        {"colour-loop", 0, {}, one({255, 0, 0})},
        {"colour-loop", 20 * s, {}, one({0, 255, 0})},
        {"colour-loop", 40 * s, {}, one({0, 0, 255})},
        {"colour-loop", 60 * s, {}, one({255, 0, 0})},
        {"colour-loop", 10 * s, [](EffectParameters &p) { p.speed = 2; }, one({0, 255, 0})},
        {"colour-loop", 0, [](EffectParameters &p) { p.brightness = 0.5; }, one({128, 0, 0})},
        {"rainbow", 0, {}, three({255, 0, 0}, {255, 0, 255}, {0, 0, 255})},
        {"breathing", 0, {}, one({26, 18, 10})},
        {"breathing", 3 * s, {}, one({255, 176, 96})},
        {"breathing", 6 * s, {}, one({26, 18, 10})},
        {"wave", 0, {}, three({0, 64, 255}, {120, 16, 255}, {120, 16, 255})},
        {"wave", 4 * s, {}, three({160, 0, 255}, {40, 48, 255}, {40, 48, 255})},
        {"sunrise", 0, {}, one({0, 0, 0})},
        {"sunrise", 12 * s, [](EffectParameters &p) { p.minutes = 1; }, one({64, 4, 0})},
        {"sunrise", 27 * s, [](EffectParameters &p) { p.minutes = 1; }, one({192, 48, 0})},
        // Its minutes, whatever the speed; daylight once it is over.
        {"sunrise", 27 * s, [](EffectParameters &p) { p.minutes = 1, p.speed = 10; },
         one({192, 48, 0})},
        {"sunrise", 30 * 60 * s, {}, one({255, 244, 232})},
        {"sunrise", 24 * 3600 * s, {}, one({255, 244, 232})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.elapsed_ns / ms) + " ms");
        EXPECT_EQ(hex(run(c.name, c.elapsed_ns, c.change)), hex(c.expected));
    }
}

// What the left place shows, the middle shows a little later, and the right
// later still.
TEST(EffectsTest, TheRainbowMovesFromLeftToRight)
{
    // At time 0 the three places are red, magenta and blue, each a sixth of the colour wheel from
    // the next, and a turn takes 20 s, so the lag is a sixth of that. The division drops a
    // fraction of a nanosecond, and the colours must still match exactly.
    const int64_t step_ns = 20 * s / 6;
    for (int64_t t = 0; t < 20 * s; t += 700 * ms) {
        SCOPED_TRACE(t / ms);
        const Colours now = run("rainbow", t);
        EXPECT_EQ(run("rainbow", t + step_ns)[2], now[1]);
        EXPECT_EQ(run("rainbow", t + 2 * step_ns)[3], now[1]);
    }
}

// Sampled at the output's pace over a minute: each flickering effect stays
// what its name promises, and moves.
TEST(EffectsTest, FlickeringEffectsKeepTheirCharacter)
{
    struct Case {
        const char *name;
        std::function<bool(const Rgb &)> in_character;
    };
    // Taken from the defaults, so the candle's bounds follow its colour if that is changed. The
    // lambda below holds it by reference, so it has to outlive the table.
    const Rgb candle_colour = ambx::effects::find_effect("candle")->defaults.first;
    const Case cases[] = {
        {"candle",
         [&](const Rgb &c) {
             return c.red <= candle_colour.red && c.red >= candle_colour.red / 2 &&
                    c.blue <= c.green && c.green <= c.red;
         }},
        {"fire", [](const Rgb &c) { return c.red >= c.green && c.green >= c.blue; }},
        {"television", [](const Rgb &c) { return c.blue >= c.red && c.blue > 0; }},
        {"aurora", [](const Rgb &c) { return c.red <= std::max(c.green, c.blue); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> seen;
        // A sample every 12.5 ms makes 4800 for each effect.
        for (int64_t t = 0; t < 60 * s; t += 12'500'000) {
            const Colours colours = run(c.name, t);
            for (int place : {1, 2, 3})
                ASSERT_TRUE(c.in_character(colours[place]))
                    << "at " << t / ms << " ms: " << hex(colours);
            seen.insert(hex(colours));
        }
        // The set keeps each distinct frame once, so an effect that stands still or repeats a
        // short pattern stays in character but fails here.
        EXPECT_GT(seen.size(), 100u) << "it hardly moves";
    }
}

TEST(EffectsTest, TheSameSeedGivesTheSameFlickerAndAnotherAnother)
{
    for (const char *name : {"candle", "fire", "television", "aurora"}) {
        SCOPED_TRACE(name);
        bool differs = false;
        for (int64_t t = 0; t < 10 * s; t += 100 * ms) {
            // Two separate calls must agree, which holds only if the colours depend on nothing but
            // the effect, its parameters and the time.
            EXPECT_EQ(run(name, t), run(name, t));
            // One differing sample in the ten seconds is enough, as two seeds may well agree at
            // some moments. The default seed must not be 2, or nothing would differ.
            differs |= run(name, t) != run(name, t, [](EffectParameters &p) { p.seed = 2; });
        }
        EXPECT_TRUE(differs);
    }
}

TEST(EffectsTest, EveryEffectIsFoundByItsNameAndNothingElseIs)
{
    for (const ambx::effects::EffectKind &kind : ambx::effects::effect_kinds()) {
        // Compares addresses, so the lookup has to return the table's own entry and not a copy.
        // Two entries of the same name could not both pass.
        EXPECT_EQ(ambx::effects::find_effect(kind.name), &kind);
        EXPECT_NE(std::string(kind.summary), "");
    }
    // Names match exactly: an empty name, a capital letter or a trailing space finds nothing.
    for (const char *name : {"", "Rainbow", "rainbow ", "mood"})
        EXPECT_EQ(ambx::effects::find_effect(name), nullptr) << name;
}

} // namespace
