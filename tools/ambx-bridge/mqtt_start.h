// Starts the MQTT input where this build has one; a build without
// libmosquitto says so instead.
#pragma once

#include "tools/ambx-bridge/effect_input.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/mqtt_settings.h"
#include "tools/ambx-bridge/poller.h"

#include <memory>

namespace ambx::bridge {

// Null, with the message printed, when the input cannot start. A broker that
// cannot be reached is no reason: the input keeps trying. The light's effect
// list runs `effect`.
std::unique_ptr<Input> start_mqtt_input(const MqttSettings &settings, Poller &poller, bool verbose,
                                        EffectInput &effect);

} // namespace ambx::bridge
