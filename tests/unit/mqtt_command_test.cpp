/*
 * Gives read_light_command JSON payloads and checks that each becomes either a whole command or no
 * command with a problem text. Keys left out stay empty in the command, so that a caller can tell
 * them from values of zero. Payloads go in as spans with an explicit length, and the last test
 * checks that this length is kept to.
 */
#include "tools/ambx-bridge/mqtt_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ambx::bridge::LightEffect;
using ambx::bridge::read_light_command;
using ambx::protocol::Rgb;

ambx::bridge::CommandReading read(const std::string &text)
{
    return read_light_command(std::span<const char>(text.data(), text.size()));
}

TEST(MqttCommandTest, WhatHomeAssistantSendsIsTakenWhole)
{
    const auto full = read(R"({"state":"ON","color":{"r":255,"g":0,"b":10},"brightness":128,)"
                           R"("effect":"Mood","transition":2})");
    ASSERT_TRUE(full.command) << full.problem;
    EXPECT_TRUE(full.command->on);
    EXPECT_EQ(full.command->colour, (Rgb{255, 0, 10}));
    EXPECT_EQ(full.command->brightness, 128);
    EXPECT_EQ(full.command->effect, LightEffect::mood);

    // Blanks before the object and a line end after it are allowed, unlike the stray `x` among the
    // refused payloads below.
    const auto off = read(" {\"state\": \"OFF\"}\r\n");
    ASSERT_TRUE(off.command) << off.problem;
    EXPECT_FALSE(off.command->on);
    EXPECT_FALSE(off.command->colour || off.command->brightness || off.command->effect);

    // Whole numbers written as decimals are still whole; keys of other colour
    // modes are not this light's business.
    const auto other = read(R"({"state":"ON","brightness":0.0,"color":{"r":1,"g":2,"b":3,"h":4},)"
                            R"("effect":"Follow","color_temp":300})");
    ASSERT_TRUE(other.command) << other.problem;
    // Brightness 0 is a value that was given, so the optional must hold 0 and not be empty.
    EXPECT_EQ(other.command->brightness, 0);
    EXPECT_EQ(other.command->colour, (Rgb{1, 2, 3}));
    EXPECT_EQ(other.command->effect, LightEffect::follow);
}

TEST(MqttCommandTest, AnythingHalfRightIsRefusedWithItsReason)
{
    // Well-formed JSON of 2062 bytes, padded with blanks inside the object, so that only its
    // length can get it refused. It must outlive the array, which keeps a pointer to its text.
    const std::string overlong = R"({"state":"ON")" + std::string(2048, ' ') + "}";
    // One wrong part spoils the whole command, even next to a valid state: a missing or out of
    // range channel, a value of the wrong type, a fraction, or an effect in the wrong case.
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
        R"({"state":"ON","effect":"Rainbow"})",
        R"({"state":"ON","effect":"follow"})",
        overlong.c_str(),
    };
    for (const char *payload : payloads) {
        const auto reading = read(payload);
        EXPECT_FALSE(reading.command) << payload;
        EXPECT_NE(reading.problem, nullptr) << payload;
    }
}

TEST(MqttCommandTest, BytesPastTheGivenSpanAreNotRead)
{
    const std::string text = R"({"state":"OFF"}{"state":"ON"})";
    // The first object is exactly 15 bytes long. With 14 its closing brace lies just past the
    // span, so a reader that ran over the end would find it and wrongly accept the command.
    EXPECT_TRUE(read_light_command(std::span<const char>(text.data(), 15)).command);
    EXPECT_FALSE(read_light_command(std::span<const char>(text.data(), 14)).command);
}

} // namespace
