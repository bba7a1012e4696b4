/*
 * Reads JSON payloads through read_light_command() and checks the three parts of each reading: the
 * command, the problem that explains a refusal, and the mark for an effect name that is not known.
 * Keys the payload leaves out stay empty in the command, so it says what to change and is not a
 * full state. A wrong value in a known key refuses the whole payload, while an unknown effect name
 * costs only the effect.
 */
#include "tools/ambx-bridge/mqtt_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ambx::bridge::LightEffect;
using ambx::bridge::read_light_command;
using ambx::protocol::Rgb;

// Takes a std::string so that a payload may hold NUL bytes; the span covers its size and not the
// terminator after it.
ambx::bridge::CommandReading read(const std::string &text)
{
    return read_light_command(std::span<const char>(text.data(), text.size()));
}

TEST(MqttCommandTest, WhatHomeAssistantSendsIsTakenWhole)
{
    const auto full = read(R"({"state":"ON","color":{"r":255,"g":0,"b":10},"brightness":128,)"
                           R"("effect":"Mood","transition":2})");
    // Stops the test here on a refusal, since the lines below dereference the command.
    ASSERT_TRUE(full.command) << full.problem;
    EXPECT_TRUE(full.command->on);
    EXPECT_EQ(full.command->colour, (Rgb{255, 0, 10}));
    EXPECT_EQ(full.command->brightness, 128);
    EXPECT_EQ(full.command->effect, LightEffect::mood);

    // Blanks before the object and a line end after it are allowed, unlike other trailing text.
    const auto off = read(" {\"state\": \"OFF\"}\r\n");
    ASSERT_TRUE(off.command) << off.problem;
    EXPECT_FALSE(off.command->on);
    // Empty and zero differ: a missing brightness leaves no value, while the 0.0 of the next
    // payload gives a value of 0.
    EXPECT_FALSE(off.command->colour || off.command->brightness || off.command->effect);

    // Whole numbers written as decimals are still whole; keys of other colour
    // modes are not this light's business.
    const auto other = read(R"({"state":"ON","brightness":0.0,"color":{"r":1,"g":2,"b":3,"h":4},)"
                            R"("effect":"Follow","color_temp":300})");
    ASSERT_TRUE(other.command) << other.problem;
    EXPECT_EQ(other.command->brightness, 0);
    EXPECT_EQ(other.command->colour, (Rgb{1, 2, 3}));
    EXPECT_EQ(other.command->effect, LightEffect::follow);

    // The bridge's effects by the names its effect list gives them.
    const auto candle = read(R"({"state":"ON","effect":"candle"})");
    ASSERT_TRUE(candle.command) << candle.problem;
    EXPECT_EQ(candle.command->effect,
              (LightEffect{LightEffect::effect, ambx::effects::find_effect("candle")}));
    EXPECT_FALSE(candle.unknown_effect);

    const auto moving = read(R"({"state":"ON","transition":1.5,"flash":"long"})");
    ASSERT_TRUE(moving.command) << moving.problem;
    // Seconds become nanoseconds with their fraction kept, so 1.5 is 1,500,000,000. Brightness, in
    // contrast, must be whole: 12.5 is refused below.
    EXPECT_EQ(moving.command->transition_ns, 1'500'000'000);
    EXPECT_EQ(moving.command->flash_ns, ambx::bridge::long_flash_ns);
    EXPECT_EQ(read(R"({"state":"ON","flash":"short"})").command->flash_ns,
              ambx::bridge::short_flash_ns);
}

TEST(MqttCommandTest, AnythingHalfRightIsRefusedWithItsReason)
{
    // Blanks before the closing brace are valid JSON, so these 2062 bytes can be refused only for
    // their length. The string must outlive the table, which keeps a pointer into it.
    const std::string overlong = R"({"state":"ON")" + std::string(2048, ' ') + "}";
    // Most of these have a good state and one bad part, which must refuse everything and not just
    // that part. The state is matched with its case, a colour needs all three channels as numbers
    // from 0 to 255, and 1e400 is too large for a double.
    const char *const payloads[] = {
        "",
        "ON",
        "{\"state\":\"ON\"",
        R"({"state":"ON"} x)",
        R"([{"state":"ON"}])",
        R"({"brightness":10})",
        R"({"state":"on"})",
        R"({"state":true})",
        R"({"state":"ON","color":{"r":255,"g":0}})",
        R"({"state":"ON","color":{"r":256,"g":0,"b":0}})",
        R"({"state":"ON","color":{"r":-1,"g":0,"b":0}})",
        R"({"state":"ON","color":{"r":"255","g":0,"b":0}})",
        R"({"state":"ON","color":[255,0,0]})",
        R"({"state":"ON","brightness":12.5})",
        R"({"state":"ON","brightness":1e400})",
        R"({"state":"ON","brightness":null})",
        R"({"state":"ON","effect":3})",
        R"({"state":"ON","transition":-1})",
        R"({"state":"ON","transition":3601})",
        R"({"state":"ON","transition":"2"})",
        R"({"state":"ON","flash":"medium"})",
        R"({"state":"ON","flash":true})",
        R"({"state":"ON","effect":null})",
        overlong.c_str(),
    };
    for (const char *payload : payloads) {
        const auto reading = read(payload);
        EXPECT_FALSE(reading.command) << payload;
        EXPECT_NE(reading.problem, nullptr) << payload;
    }
}

// cJSON ends a string at a NUL inside it, which must not make a state or an
// effect out of its first part; an escaped backslash before "u0000" is no NUL.
TEST(MqttCommandTest, AStringWithANulInsideIsNoName)
{
    using namespace std::string_literals;
    // The first three hold the six characters of a JSON escape, the last two a real NUL byte,
    // which the `s` suffix keeps in the string. In the last one the NUL stands after a complete
    // object and counts as trailing text.
    const std::string refused[] = {
        R"({"state":"OFF\u0000junk"})",
        R"({"state":"ON","effect":"Mood\u0000"})",
        R"({"sta\u0000te":"ON","state":"OFF"})",
        "{\"state\":\"OFF\0junk\"}"s,
        "{\"state\":\"OFF\"}\0"s,
    };
    for (const std::string &payload : refused) {
        const auto reading = read(payload);
        EXPECT_FALSE(reading.command) << payload;
        EXPECT_NE(reading.problem, nullptr) << payload;
    }
    // The two backslashes decode to one, followed by the plain text u0000. A bare search for the
    // escape's characters would wrongly refuse this payload.
    const auto escaped = read(R"({"state":"OFF","x":"\\u0000"})");
    EXPECT_TRUE(escaped.command) << escaped.problem;
}

// Home Assistant passes on any effect name a user gives: the colour and
// brightness of the command still count, and the reading says the name was unknown.
TEST(MqttCommandTest, AnUnknownEffectLeavesTheRestOfTheCommand)
{
    // Names are matched with their case: "follow" is as unknown as "Rainbow", although "Follow" is
    // accepted.
    for (const char *payload : {R"({"state":"ON","effect":"Rainbow","color":{"r":1,"g":2,"b":3},)"
                                R"("brightness":40})",
                                R"({"state":"ON","effect":"follow","color":{"r":1,"g":2,"b":3},)"
                                R"("brightness":40})"}) {
        const auto reading = read(payload);
        ASSERT_TRUE(reading.command) << payload;
        EXPECT_TRUE(reading.unknown_effect) << payload;
        EXPECT_EQ(reading.command->colour, (Rgb{1, 2, 3})) << payload;
        EXPECT_EQ(reading.command->brightness, 40) << payload;
        // The effect stays empty, as if the key had not been sent; only unknown_effect tells the
        // two apart.
        EXPECT_FALSE(reading.command->effect) << payload;
    }
    EXPECT_FALSE(read(R"({"state":"ON","effect":"Mood"})").unknown_effect);
    EXPECT_FALSE(read(R"({"state":"ON"})").unknown_effect);
}

TEST(MqttCommandTest, BytesPastTheGivenSpanAreNotRead)
{
    const std::string text = R"({"state":"OFF"}{"state":"ON"})";
    // The first object is exactly 15 bytes long. Had the second one been read as well, it would be
    // trailing text and refuse the payload.
    EXPECT_TRUE(read_light_command(std::span<const char>(text.data(), 15)).command);
    // With 14 bytes the closing brace lies just past the span, so a reader that ran on by one byte
    // would accept this.
    EXPECT_FALSE(read_light_command(std::span<const char>(text.data(), 14)).command);
}

} // namespace
