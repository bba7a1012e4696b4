/*
 * Builds the topic names and the two JSON payloads for the MQTT light. light_topics comes first,
 * because discovery_config writes its command, state and availability topics into the config, and
 * the bridge must use those same strings on the broker. Each payload is a cJSON tree owned by its
 * root and turned into text by printed.
 */
#include "tools/ambx-bridge/home_assistant_payloads.h"

#include "tools/ambx-bridge/mqtt_settings.h"
#include "tools/common/version.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ambx::bridge {
namespace {

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// cJSON allocates the text, so it is released with free once copied. A null result, as when memory
// runs out, becomes an empty string.
std::string printed(const Json &json)
{
    const std::unique_ptr<char, decltype(&free)> text(cJSON_PrintUnformatted(json.get()), free);
    return text ? std::string(text.get()) : std::string();
}

// cJSON copies each string and the list belongs to `object`, so `values` need only live for the
// call; callers may pass a temporary vector.
void add_string_list(cJSON *object, const char *key, std::span<const std::string> values)
{
    cJSON *list = cJSON_AddArrayToObject(object, key);
    for (const std::string &value : values)
        cJSON_AddItemToArray(list, cJSON_CreateString(value.c_str()));
}

} // namespace

LightTopics light_topics(std::string_view prefix, std::string_view id)
{
    // With the id "desk" the command topic is ambx/desk/set. The discovery prefix shapes only the
    // config topic and the births, so changing it leaves the command, state and availability
    // topics as they were.
    const std::string base = "ambx/" + std::string(id);
    LightTopics topics{std::string(prefix) + "/light/" + std::string(id) + "/config",
                       base + "/set",
                       base + "/state",
                       base + "/availability",
                       {std::string(home_assistant_prefix) + "/status"}};
    // Added only for a different prefix, since otherwise the same topic would be listed twice.
    if (prefix != home_assistant_prefix) topics.births.push_back(std::string(prefix) + "/status");
    return topics;
}

std::string discovery_config(const LightTopics &topics, std::string_view id)
{
    // A string_view need not end in NUL, which cJSON's C strings require, hence the copy.
    const std::string unique_id(id);
    Json config(cJSON_CreateObject(), cJSON_Delete);
    cJSON *root = config.get();
    cJSON_AddStringToObject(root, "name", "Lights");
    cJSON_AddStringToObject(root, "unique_id", unique_id.c_str());
    // `device` and the lists below are owned by the root, so deleting the root frees them too.
    cJSON *device = cJSON_AddObjectToObject(root, "device");
    add_string_list(device, "identifiers", std::vector<std::string>{unique_id});
    cJSON_AddStringToObject(device, "name", "amBX");
    cJSON_AddStringToObject(device, "model", "amBX");
    cJSON_AddStringToObject(device, "sw_version", tools::version);
    cJSON_AddStringToObject(root, "schema", "json");
    cJSON_AddStringToObject(root, "command_topic", topics.command.c_str());
    cJSON_AddStringToObject(root, "state_topic", topics.state.c_str());
    cJSON_AddStringToObject(root, "availability_topic", topics.availability.c_str());
    cJSON_AddTrueToObject(root, "brightness");
    add_string_list(root, "supported_color_modes", std::vector<std::string>{"rgb"});
    cJSON_AddTrueToObject(root, "flash");
    cJSON_AddTrueToObject(root, "transition");
    cJSON_AddTrueToObject(root, "effect");
    add_string_list(root, "effect_list", effect_names());
    return printed(config);
}

std::string state_payload(const LightState &state)
{
    Json payload(cJSON_CreateObject(), cJSON_Delete);
    cJSON *root = payload.get();
    cJSON_AddStringToObject(root, "state", state.on ? "ON" : "OFF");
    cJSON_AddStringToObject(root, "color_mode", "rgb");
    // Brightness and colour go out as two separate values; the colour is not scaled by the
    // brightness here.
    cJSON_AddNumberToObject(root, "brightness", state.brightness);
    cJSON *colour = cJSON_AddObjectToObject(root, "color");
    cJSON_AddNumberToObject(colour, "r", state.colour.red);
    cJSON_AddNumberToObject(colour, "g", state.colour.green);
    cJSON_AddNumberToObject(colour, "b", state.colour.blue);
    cJSON_AddStringToObject(root, "effect", effect_name(state.effect));
    return printed(payload);
}

} // namespace ambx::bridge
