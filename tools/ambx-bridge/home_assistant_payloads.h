// What the bridge publishes for Home Assistant's MQTT light with the JSON
// schema: the topics, the discovery config that lists the lights without any
// hand configuration, and the state that Home Assistant shows.
#pragma once

#include "tools/ambx-bridge/mqtt_light.h"

#include <string>
#include <string_view>
#include <vector>

namespace ambx::bridge {

struct LightTopics {
    std::string config;       // PREFIX/light/ID/config, retained
    std::string command;      // ambx/ID/set
    std::string state;        // ambx/ID/state, retained
    std::string availability; // ambx/ID/availability: online, or offline as the will
    // Where Home Assistant says "online" after it starts: homeassistant/status
    // whatever its discovery prefix, and PREFIX/status too for a prefix of
    // another name, where this bridge always listened.
    std::vector<std::string> births;
};

LightTopics light_topics(std::string_view prefix, std::string_view id);

std::string discovery_config(const LightTopics &topics, std::string_view id);
std::string state_payload(const LightState &state);

constexpr const char *payload_available = "online";
constexpr const char *payload_not_available = "offline";

} // namespace ambx::bridge
