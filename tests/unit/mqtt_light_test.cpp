/*
 * Sends one MqttLight a run of commands and checks after each whether it is on and which colour it
 * holds. The last colour, the brightness and what to go back to after off all carry over, so a
 * step's expected result depends on those before it, and adding or moving one can change the later
 * ones. Off holds black, which covers the other inputs, whereas holding nothing lets them show.
 */
#include "tools/ambx-bridge/mqtt_light.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ambx::bridge::LightCommand;
using ambx::bridge::LightEffect;
using ambx::bridge::MqttLight;
using ambx::protocol::Rgb;

// The values are on, colour, brightness and effect, in that order; an empty one leaves that part
// of the light as it was.
LightCommand on() { return {true, {}, {}, {}}; }
LightCommand off() { return {false, {}, {}, {}}; }
LightCommand colour(Rgb rgb) { return {true, rgb, {}, {}}; }
LightCommand brightness(int level) { return {true, {}, level, {}}; }
LightCommand effect(LightEffect name) { return {true, {}, {}, name}; }

// One evening of commands in order, each with what the lights then hold
// (nothing: the other inputs show).
TEST(MqttLightTest, CommandsInOrderHoldFollowAndSwitchOff)
{
    struct Step {
        const char *what;
        LightCommand command;
        std::optional<Rgb> held;
        bool on = true;
    };
    // Brightness 128 turns {255, 0, 10} into {128, 0, 5}, as 10 * 128 / 255 is about 5. Brightness
    // 255 then brings back the full 10, so the colour is kept unscaled. The colour sent with
    // brightness 0 is not kept: the Mood after it shows {255, 0, 10} again.
    const Step steps[] = {
        {"starts following", on(), std::nullopt},
        {"brightness while following is kept for later", brightness(128), std::nullopt},
        {"a colour holds it, at the kept brightness", colour({255, 0, 10}), Rgb{128, 0, 5}},
        {"brightness scales the held colour", brightness(255), Rgb{255, 0, 10}},
        {"off holds black", off(), Rgb{0, 0, 0}, false},
        {"off twice is still off", off(), Rgb{0, 0, 0}, false},
        {"on alone goes back to the mood", on(), Rgb{255, 0, 10}},
        {"Mood without a colour holds the last one", effect(LightEffect::mood), Rgb{255, 0, 10}},
        {"Follow releases the hold", effect(LightEffect::follow), std::nullopt},
        {"off over following", off(), Rgb{0, 0, 0}, false},
        {"on alone goes back to following", on(), std::nullopt},
        {"brightness 0 is off, as Home Assistant shows it", LightCommand{true, Rgb{9, 9, 9}, 0, {}},
         Rgb{0, 0, 0}, false},
        {"and on goes back to what was before it", effect(LightEffect::mood), Rgb{255, 0, 10}},
        {"a colour with Follow keeps the colour but follows",
         LightCommand{true, Rgb{1, 2, 3}, 255, LightEffect::follow}, std::nullopt},
        {"which Mood then holds", effect(LightEffect::mood), Rgb{1, 2, 3}},
        {"an effect of the bridge's holds nothing: the effect shows",
         effect({LightEffect::effect, ambx::effects::find_effect("rainbow")}), std::nullopt},
        {"and Mood holds the colour again", effect(LightEffect::mood), Rgb{1, 2, 3}},
    };
    MqttLight light;
    EXPECT_EQ(light.held(), std::nullopt) << "before any command";
    for (const Step &step : steps) {
        light.apply(step.command);
        EXPECT_EQ(light.held(), step.held) << step.what;
        EXPECT_EQ(light.state().on, step.on) << step.what;
    }
}

} // namespace
