/*
 * Turns the bridge's state, settings, effects and scenes into compact JSON text by way of cJSON
 * trees. The helpers return bare nodes that belong to nobody until they are added to a parent; the
 * public functions hold the root in a Json, which frees the whole tree once the text has been
 * copied out. Colours, effect parameters and senders each have one helper, so that they read the
 * same wherever they appear. Nothing here keeps state between calls.
 */
#include "tools/ambx-bridge/state_json.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ambx::bridge {
namespace {

// Only a root may be held this way: cJSON_Delete frees the children as well, so a node that has
// been added to a parent must not get an owner of its own.
struct JsonDeleter {
    void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

constexpr int64_t nanoseconds_per_millisecond = 1'000'000;

// Copies the text into a std::string because cJSON allocates it and wants it back through
// cJSON_free. When cJSON cannot print, the answer is an empty object, so callers always get valid
// JSON.
std::string printed(const Json &json)
{
    char *text = cJSON_PrintUnformatted(json.get());
    if (text == nullptr) return "{}";
    std::string result(text);
    cJSON_free(text);
    return result;
}

// Two hex digits a channel, padded with zeros: red 255, green 128, blue 0 gives "ff8000". The
// caller must add the returned node to a tree, or it leaks.
cJSON *colour_string(protocol::Rgb colour)
{
    char text[8];
    snprintf(text, sizeof text, "%02x%02x%02x", colour.red, colour.green, colour.blue);
    return cJSON_CreateString(text);
}

cJSON *sender_object(const SenderView &sender, int64_t now_ns)
{
    cJSON *object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "kind", sender.kind.c_str());
    cJSON_AddStringToObject(object, "name", sender.name.c_str());
    cJSON_AddNumberToObject(object, "rank", sender.rank);
    cJSON_AddBoolToObject(object, "shown", sender.shown);
    cJSON *colours = cJSON_AddArrayToObject(object, "colours");
    for (const protocol::Rgb &colour : sender.colours)
        cJSON_AddItemToArray(colours, colour_string(colour));
    // Whole milliseconds, cut off rather than rounded: 1,999,999 ns reads 1. An input time later
    // than now_ns would give a negative age and is written as 0.
    const int64_t age_ms = (now_ns - sender.last_input_ns) / nanoseconds_per_millisecond;
    cJSON_AddNumberToObject(object, "age_ms", static_cast<double>(age_ms < 0 ? 0 : age_ms));
    return object;
}

// Numbers as the file writes them, so that 0.1 reads 0.1 and not 0.1000000001.
cJSON *settings_object(const Settings &settings)
{
    cJSON *object = cJSON_CreateObject();
    // settings_keys decides both which members appear and in what order, so a key added there
    // shows up here without a change.
    for (const char *key : settings_keys)
        cJSON_AddNumberToObject(object, key,
                                strtod(settings_value(settings, key).c_str(), nullptr));
    return object;
}

// Only what the effect looks at: the page offers no knob that does nothing.
cJSON *parameters_object(const effects::EffectKind &kind,
                         const effects::EffectParameters &parameters)
{
    cJSON *object = cJSON_CreateObject();
    if (kind.uses & effects::uses_speed) cJSON_AddNumberToObject(object, "speed", parameters.speed);
    // The first colour is written even for a kind that uses only the second, so that the second is
    // at index 1 whenever it is present.
    if (kind.uses & (effects::uses_first | effects::uses_second)) {
        cJSON *colours = cJSON_AddArrayToObject(object, "colours");
        cJSON_AddItemToArray(colours, colour_string(parameters.first));
        if (kind.uses & effects::uses_second)
            cJSON_AddItemToArray(colours, colour_string(parameters.second));
    }
    if (kind.uses & effects::uses_minutes)
        cJSON_AddNumberToObject(object, "minutes", parameters.minutes);
    if (kind.uses & effects::uses_seed) cJSON_AddNumberToObject(object, "seed", parameters.seed);
    // Written for every kind, whatever its uses flags say.
    cJSON_AddNumberToObject(object, "brightness", parameters.brightness);
    return object;
}

} // namespace

std::string effects_json(const EffectInput &effect)
{
    Json json(cJSON_CreateObject());
    cJSON *list = cJSON_AddArrayToObject(json.get(), "effects");
    for (const effects::EffectKind &kind : effects::effect_kinds()) {
        cJSON *item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "name", kind.name);
        cJSON_AddStringToObject(item, "summary", kind.summary);
        // The same helper writes the defaults here and the running values below, so both have the
        // same members for a given kind.
        cJSON_AddItemToObject(item, "parameters", parameters_object(kind, kind.defaults));
        cJSON_AddItemToArray(list, item);
    }
    // run() is read only past this check; without a running effect the member is still there, as
    // null.
    if (!effect.running()) {
        cJSON_AddNullToObject(json.get(), "running");
        return printed(json);
    }
    const EffectRun &run = effect.run();
    cJSON *running = cJSON_AddObjectToObject(json.get(), "running");
    cJSON_AddStringToObject(running, "name", run.kind->name);
    cJSON_AddNumberToObject(running, "priority", run.rank);
    cJSON_AddItemToObject(running, "parameters", parameters_object(*run.kind, run.parameters));
    return printed(json);
}

std::string scenes_json(std::span<const Scene> scenes)
{
    Json json(cJSON_CreateObject());
    cJSON *list = cJSON_AddArrayToObject(json.get(), "scenes");
    for (const Scene &scene : scenes) {
        cJSON *item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "name", scene.name.c_str());
        // A scene is either an effect or fixed colours, and a null kind marks the second; the kind
        // must not be dereferenced before this test.
        if (scene.effect.kind != nullptr) {
            cJSON_AddStringToObject(item, "effect", scene.effect.kind->name);
            cJSON_AddItemToObject(item, "parameters",
                                  parameters_object(*scene.effect.kind, scene.effect.parameters));
        } else {
            cJSON *colours = cJSON_AddArrayToObject(item, "colours");
            for (const protocol::Rgb &colour : scene.colours)
                cJSON_AddItemToArray(colours, colour_string(colour));
        }
        cJSON_AddNumberToObject(item, "priority", scene.rank);
        cJSON_AddItemToArray(list, item);
    }
    return printed(json);
}

std::string state_json(const HubState &state, int64_t now_ns)
{
    Json json(cJSON_CreateObject());
    cJSON *lights = cJSON_AddArrayToObject(json.get(), "lights");
    for (const protocol::Rgb &colour : state.lights)
        cJSON_AddItemToArray(lights, colour_string(colour));
    const SenderView *shown = state.shown();
    // The shown sender is built a second time for "sources" below, since a cJSON node can have
    // only one parent.
    cJSON_AddItemToObject(json.get(), "shown",
                          shown != nullptr ? sender_object(*shown, now_ns) : cJSON_CreateNull());
    cJSON *sources = cJSON_AddArrayToObject(json.get(), "sources");
    for (const SenderView &sender : state.senders)
        cJSON_AddItemToArray(sources, sender_object(sender, now_ns));
    cJSON_AddItemToObject(json.get(), "settings", settings_object(state.settings));
    // This tests whether a value is known, not what it is: a known false is written as false, and
    // only an unknown one as null.
    if (state.reader)
        cJSON_AddBoolToObject(json.get(), "reader", *state.reader);
    else
        cJSON_AddNullToObject(json.get(), "reader");
    return printed(json);
}

std::string settings_json(const Settings &settings)
{
    // The temporary Json owns the tree until printed has returned, and then frees it.
    return printed(Json(settings_object(settings)));
}

std::string error_json(std::string_view field, std::string_view message)
{
    Json json(cJSON_CreateObject());
    // The field leads the message: "idle" with "is too long" gives "idle is too long". The copies
    // into std::string are needed because cJSON takes null-terminated text, which a string_view
    // does not promise.
    const std::string text =
        field.empty() ? std::string(message) : std::string(field) + " " + std::string(message);
    cJSON_AddStringToObject(json.get(), "error", text.c_str());
    if (!field.empty()) cJSON_AddStringToObject(json.get(), "field", std::string(field).c_str());
    return printed(json);
}

// Fixed text, so no tree is built.
std::string done_json() { return "{\"ok\":true}"; }

} // namespace ambx::bridge
