/*
 * Stands in for the MQTT input in a bridge built without its libraries: starting it only prints
 * why and fails.
 */
#include "tools/ambx-bridge/mqtt_start.h"

#include <cstdio>

namespace ambx::bridge {

std::unique_ptr<Input> start_mqtt_input(const MqttSettings &, Poller &, bool, EffectInput &)
{
    fputs("ambx-bridge: --mqtt: MQTT is not built into this ambx-bridge (libmosquitto or cJSON "
          "was missing when it was built)\n",
          stderr);
    return nullptr;
}

} // namespace ambx::bridge
