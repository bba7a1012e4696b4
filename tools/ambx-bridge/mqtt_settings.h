// Where the MQTT input finds its broker and how it names itself there. Read
// from the command line whether or not this build has MQTT, so that the same
// options file works everywhere and a build without it can say so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ambx::bridge {

constexpr uint16_t mqtt_port = 1883;
constexpr uint16_t mqtt_tls_port = 8883;
// Above the defaults of E1.31 (100) and the light server (128): a colour set
// from the home's controls wins over a stream unless a sender insists.
constexpr int mqtt_default_priority = 50;

// Home Assistant's own discovery prefix, and the level of its birth topic
// whatever prefix it discovers with.
constexpr const char *home_assistant_prefix = "homeassistant";

struct MqttSettings {
    bool on = false;
    std::string user; // empty: no user name, no password
    std::string host;
    uint16_t port = 0; // 0: mqtt_port, or mqtt_tls_port with a CA file
    std::string password_file;
    std::string cafile; // TLS when set
    std::string id;     // empty: "ambx-" and the host name
    std::string prefix = home_assistant_prefix;
    int priority = mqtt_default_priority;

    uint16_t port_or_default() const
    {
        return port != 0 ? port : cafile.empty() ? mqtt_port : mqtt_tls_port;
    }
};

// `[USER@]HOST[:PORT]`; false when a part is empty or the port is not 1-65535.
bool read_broker(std::string_view text, MqttSettings &settings);

// An ID names the topics and Home Assistant's entity, which take letters,
// digits, '-' and '_' only.
bool valid_mqtt_id(std::string_view id);

// A topic level to start the discovery topics with: not empty, no wildcard.
bool valid_mqtt_prefix(std::string_view prefix);

// "ambx-" and the host name up to its first dot, other characters that an ID
// cannot hold turned into '_'.
std::string default_mqtt_id();

} // namespace ambx::bridge
