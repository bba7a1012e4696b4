/*
 * Turns the bytes of one MQTT payload into a LightCommand, or into a refusal that carries a fixed
 * text saying what is wrong. read_light_command checks length, NULs and JSON syntax in that order,
 * then read_fields takes the fields one by one through small readers that return nullopt for a
 * value they do not accept. The same effect_name that fills the list for Home Assistant is used to
 * match the names that come back, so the two cannot drift apart. Nothing is kept between calls.
 */
#include "tools/ambx-bridge/mqtt_command.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace ambx::bridge {
namespace {

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// A whole number from 0 to 255; 12.0 is one, 12.5 and "12" are not.
std::optional<uint8_t> channel_value(const cJSON *item)
{
    if (!cJSON_IsNumber(item)) return std::nullopt;
    const double value = item->valuedouble;
    // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
    // The range has to hold before the cast, since converting a double outside uint8_t's range is
    // undefined.
    if (!(value >= 0 && value <= 255) || std::floor(value) != value) return std::nullopt;
    return static_cast<uint8_t>(value);
}

std::optional<protocol::Rgb> colour_value(const cJSON *item)
{
    if (!cJSON_IsObject(item)) return std::nullopt;
    const auto red = channel_value(cJSON_GetObjectItemCaseSensitive(item, "r"));
    const auto green = channel_value(cJSON_GetObjectItemCaseSensitive(item, "g"));
    const auto blue = channel_value(cJSON_GetObjectItemCaseSensitive(item, "b"));
    if (!red || !green || !blue) return std::nullopt;
    return protocol::Rgb{*red, *green, *blue};
}

std::optional<LightEffect> effect_value(const cJSON *item)
{
    // The caller has checked that the item is a string, so valuestring can be compared directly.
    // The match is exact: "mood" is not "Mood". These two are tried before the bridge's effects
    // and so win over an effect of the same name.
    for (const LightEffect::Kind kind : {LightEffect::follow, LightEffect::mood})
        if (std::strcmp(item->valuestring, effect_name(kind)) == 0) return kind;
    if (const effects::EffectKind *effect = effects::find_effect(item->valuestring))
        return LightEffect{LightEffect::effect, effect};
    return std::nullopt;
}

// The problem is kept as a bare pointer, so pass a string literal or other text that outlives the
// reading.
CommandReading refused(const char *problem) { return {std::nullopt, problem, false}; }

// cJSON ends its strings at a NUL that an escape put inside, so "OFF\u0000junk"
// would compare as "OFF": a payload that holds a NUL, raw or escaped, is
// refused before it is read. Outside a string a backslash is bad JSON anyway,
// so each one can be taken as the start of an escape.
bool holds_nul(std::span<const char> payload)
{
    for (size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '\0') return true;
        if (payload[i] != '\\') continue;
        const std::string_view escape(payload.data() + i + 1,
                                      std::min<size_t>(5, payload.size() - i - 1));
        if (escape == "u0000") return true;
        ++i;
    }
    return false;
}

// Fills a local command and returns at the first bad field, so values read before it are dropped
// with it. A missing optional field keeps its default.
CommandReading read_fields(const cJSON *root)
{
    if (!cJSON_IsObject(root)) return refused("not a JSON object");
    LightCommand command;
    const cJSON *state = cJSON_GetObjectItemCaseSensitive(root, "state");
    if (!cJSON_IsString(state)) return refused("no \"state\"");
    if (std::strcmp(state->valuestring, "ON") == 0)
        command.on = true;
    else if (std::strcmp(state->valuestring, "OFF") != 0)
        return refused("\"state\" is neither \"ON\" nor \"OFF\"");

    if (const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, "color")) {
        command.colour = colour_value(item);
        if (!command.colour) return refused("\"color\" is not r, g and b of 0-255");
    }
    if (const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, "brightness")) {
        const auto brightness = channel_value(item);
        if (!brightness) return refused("\"brightness\" is not 0-255");
        command.brightness = *brightness;
    }
    if (const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, "transition")) {
        // Anything but a number becomes NaN, which fails the range test below, so one refusal
        // covers both a wrong type and a wrong value.
        const double seconds = cJSON_IsNumber(item) ? item->valuedouble : NAN;
        if (!(seconds >= 0 && seconds <= longest_transition_s))
            return refused("\"transition\" is not 0 to 3600 seconds");
        // Fractions of a second survive: 0.5 becomes 500,000,000 ns. The upper limit of 3600 s
        // gives 3.6e12, far within int64_t.
        command.transition_ns = static_cast<int64_t>(seconds * 1e9);
    }
    if (const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, "flash")) {
        const bool is_short = cJSON_IsString(item) && std::strcmp(item->valuestring, "short") == 0;
        const bool is_long = cJSON_IsString(item) && std::strcmp(item->valuestring, "long") == 0;
        if (!is_short && !is_long) return refused("\"flash\" is neither \"short\" nor \"long\"");
        command.flash_ns = is_short ? short_flash_ns : long_flash_ns;
    }
    bool unknown_effect = false;
    if (const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, "effect")) {
        if (!cJSON_IsString(item)) return refused("\"effect\" is not a name");
        command.effect = effect_value(item);
        // The effect stays empty here, just as when none was named; this flag is what tells the
        // two apart.
        unknown_effect = !command.effect;
    }
    return {command, nullptr, unknown_effect};
}

} // namespace

const char *effect_name(const LightEffect &effect)
{
    switch (effect.kind) {
    case LightEffect::follow: return "Follow";
    case LightEffect::mood: return "Mood";
    case LightEffect::effect: break;
    }
    // An effect of this kind must have runs set, as it is dereferenced unchecked.
    return effect.runs->name;
}

std::vector<std::string> effect_names()
{
    std::vector<std::string> names{effect_name(LightEffect::follow),
                                   effect_name(LightEffect::mood)};
    for (const effects::EffectKind &kind : effects::effect_kinds()) names.push_back(kind.name);
    return names;
}

CommandReading read_light_command(std::span<const char> payload)
{
    if (payload.size() > mqtt_command_limit) return refused("longer than a command can be");
    if (holds_nul(payload)) return refused("a NUL in the payload");
    const char *end = nullptr;
    // The payload is passed with its length because it need not end in a NUL. With the last
    // argument false, cJSON stops after the first value and reports the place in end, which leaves
    // the check of what follows to the code below.
    const Json root(cJSON_ParseWithLengthOpts(payload.data(), payload.size(), &end, false),
                    cJSON_Delete);
    if (!root) return refused("not JSON");
    // Bytes after the object other than blanks make the payload as wrong as bad JSON.
    const char *const last = payload.data() + payload.size();
    while (end < last && std::strchr(" \t\r\n", *end) != nullptr && *end != '\0') ++end;
    if (end != last) return refused("not JSON");
    return read_fields(root.get());
}

} // namespace ambx::bridge
