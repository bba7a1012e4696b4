// Feeds arbitrary bytes to the reader of Home Assistant's light commands, as
// a broker would deliver a payload, and a command it takes on to the light
// and the state it publishes: nothing a client sends may crash the bridge or
// read past the payload.
#include "tools/ambx-bridge/home_assistant_payloads.h"
#include "tools/ambx-bridge/mqtt_command.h"
#include "tools/ambx-bridge/mqtt_light.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto reading = ambx::bridge::read_light_command(
        std::span<const char>(reinterpret_cast<const char *>(data), size));
    if (!reading.command) {
        // A refusal always says why, for -v.
        if (reading.problem == nullptr) __builtin_trap();
        return 0;
    }
    ambx::bridge::MqttLight light;
    light.apply(*reading.command);
    volatile size_t sink = ambx::bridge::state_payload(light.state()).size() +
                           light.held().value_or(ambx::protocol::Rgb{}).red;
    (void)sink;
    return 0;
}
