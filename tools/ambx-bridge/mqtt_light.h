// The lights as Home Assistant switches them: on or off, a mood colour and a
// brightness, and whether the bridge holds that colour or follows its other
// inputs. Off holds black instead, and remembers what to go back to.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-bridge/mqtt_command.h"

#include <optional>

namespace ambx::bridge {

struct LightState {
    bool on = true;
    LightEffect effect = LightEffect::follow;
    protocol::Rgb colour{255, 255, 255};
    int brightness = 255;

    friend bool operator==(const LightState &, const LightState &) = default;
};

class MqttLight {
  public:
    // "OFF", and "ON" at brightness 0, ignore the other fields: Home
    // Assistant sends OFF alone.
    void apply(const LightCommand &command);

    const LightState &state() const { return state_; }
    // The colour to hold on every light, or nothing while following or
    // while an effect runs.
    std::optional<protocol::Rgb> held() const;
    // The light's colour at its brightness, whatever it holds.
    protocol::Rgb lit() const;

  private:
    LightState state_;
};

} // namespace ambx::bridge
