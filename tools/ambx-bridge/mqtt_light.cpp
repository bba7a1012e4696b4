#include "tools/ambx-bridge/mqtt_light.h"

namespace ambx::bridge {
namespace {

uint8_t scaled(uint8_t channel, int brightness)
{
    // Adding 127 rounds to the nearest: 100 at brightness 128 gives (12800 + 127) / 255 = 50.
    return static_cast<uint8_t>((channel * brightness + 127) / 255);
}

} // namespace

void MqttLight::apply(const LightCommand &command)
{
    // Home Assistant shows a state of brightness 0 as on at the brightness
    // before, so such a command is taken as off and keeps that brightness
    // for the next on.
    state_.on = command.on && command.brightness.value_or(1) != 0;
    if (!state_.on) return;
    if (command.brightness) state_.brightness = *command.brightness;
    if (command.colour) {
        state_.colour = *command.colour;
        state_.effect = LightEffect::mood;
    }
    if (command.effect) state_.effect = *command.effect;
}

std::optional<protocol::Rgb> MqttLight::held() const
{
    if (!state_.on) return protocol::Rgb{};
    if (state_.effect.kind != LightEffect::mood) return std::nullopt;
    return lit();
}

protocol::Rgb MqttLight::lit() const
{
    const protocol::Rgb &colour = state_.colour;
    return protocol::Rgb{scaled(colour.red, state_.brightness),
                         scaled(colour.green, state_.brightness),
                         scaled(colour.blue, state_.brightness)};
}

} // namespace ambx::bridge
