/*
 * Turns one line into a HyperionRequest. The line is parsed, then tan and the command's name are
 * taken before anything about the command can be refused, so that the reply can echo them.
 * read_fields then picks the reader for the command, which checks the types and ranges of the
 * fields it uses. A refusal shows only as a non-empty `error`; fields read before it keep their
 * values, so a caller must look at `error` first.
 */
#include "tools/ambx-bridge/hyperion_json/hyperion_request.h"

#include "tools/ambx-bridge/json_owner.h"

#include <cmath>

namespace ambx::bridge {
namespace {

// In bytes; longer text is cut, not refused.
constexpr size_t longest_name = 64;

struct CommandName {
    std::string_view name;
    HyperionCommand command;
};

// clearall shares clear's command: with no priority field, read_priority takes either as all.
const CommandName commands[] = {
    {"sysinfo", HyperionCommand::sysinfo},     {"serverinfo", HyperionCommand::serverinfo},
    {"authorize", HyperionCommand::authorize}, {"instance", HyperionCommand::instance},
    {"color", HyperionCommand::color},         {"clear", HyperionCommand::clear},
    {"clearall", HyperionCommand::clear},      {"adjustment", HyperionCommand::adjustment},
    {"effect", HyperionCommand::effect},       {"componentstate", HyperionCommand::componentstate},
    {"image", HyperionCommand::image},
};

// Text from the client, kept only as printable ASCII, for replies and messages.
std::string printable(std::string_view text)
{
    std::string kept;
    for (const char c : text.substr(0, longest_name)) kept += c >= ' ' && c <= '~' ? c : '?';
    return kept;
}

const cJSON *field(const cJSON *object, const char *name)
{
    return cJSON_GetObjectItemCaseSensitive(object, name);
}

// A whole number from `lowest` to `highest`, or nothing.
bool whole(const cJSON *value, double lowest, double highest, int64_t &number)
{
    // Anything but a number, a null pointer included, becomes NAN, which fails the range test as
    // it is written. So 2.0 passes, while 2.5, "2" and an absent field do not. The range is
    // checked before the cast, which would be undefined for a double that int64_t cannot hold. On
    // refusal `number` is left as it was.
    const double read = cJSON_IsNumber(value) ? value->valuedouble : NAN;
    if (!(read >= lowest && read <= highest) || read != std::floor(read)) return false;
    number = static_cast<int64_t>(read);
    return true;
}

// `all_allowed` is true for clear alone. There an absent priority or -1 means all; for a colour or
// an effect the field is required, and -1 is refused like 0, 1 or 255.
bool read_priority(const cJSON *request, HyperionRequest &read, bool all_allowed)
{
    const cJSON *value = field(request, "priority");
    int64_t priority = 0;
    if (all_allowed && (value == nullptr || whole(value, -1, -1, priority))) {
        read.priority = hyperion_clear_all;
        return true;
    }
    if (!whole(value, hyperion_lowest_priority, hyperion_highest_priority, priority)) {
        read.error = all_allowed ? "priority takes -1 (all) or a whole number from 2 to 254"
                                 : "priority takes a whole number from 2 to 254 (lower wins)";
        return false;
    }
    read.priority = static_cast<int>(priority);
    return true;
}

// Absent, 0 or negative: until cleared, as Hyperion's own clients mean it.
bool read_duration(const cJSON *request, HyperionRequest &read)
{
    const cJSON *value = field(request, "duration");
    if (value == nullptr) return true;
    int64_t ms = 0;
    // The low bound lets in practically any negative while staying within int64_t. -1 then ends up
    // as 0 below, and 1500 stays 1500.
    if (!whole(value, -1e18, hyperion_longest_ms, ms)) {
        read.error = "duration takes whole milliseconds, up to 86400000";
        return false;
    }
    read.duration_ms = ms > 0 ? ms : 0;
    return true;
}

bool read_origin(const cJSON *request, HyperionRequest &read)
{
    const cJSON *value = field(request, "origin");
    if (value == nullptr) return true;
    if (!cJSON_IsString(value)) {
        read.error = "origin takes a string";
        return false;
    }
    read.origin = printable(value->valuestring);
    return true;
}

bool read_color(const cJSON *request, HyperionRequest &read)
{
    const cJSON *color = field(request, "color");
    const int count = cJSON_IsArray(color) ? cJSON_GetArraySize(color) : 0;
    constexpr int most_values = 3 * 1365;
    // A count of 0 stands for absent, not an array, or empty. Three values are one colour, six are
    // two LEDs, and four are refused; the most is 4095.
    if (count == 0 || count % 3 != 0 || count > most_values) {
        read.error = "color takes [r, g, b], or three values for each LED up to 1365 LEDs";
        return false;
    }
    read.leds.reserve(static_cast<size_t>(count));
    // Follows the list's own links, since cJSON_GetArrayItem would walk from the start for each
    // value.
    for (const cJSON *item = color->child; item != nullptr; item = item->next) {
        int64_t value = 0;
        if (!whole(item, 0, 255, value)) {
            read.error = "color takes whole numbers from 0 to 255";
            return false;
        }
        read.leds.push_back(static_cast<uint8_t>(value));
    }
    // Stops at the first reader that fails, so `error` keeps that reader's reason.
    return read_priority(request, read, false) && read_duration(request, read) &&
           read_origin(request, read);
}

bool read_effect(const cJSON *request, HyperionRequest &read)
{
    const cJSON *effect = field(request, "effect");
    const cJSON *name = cJSON_IsObject(effect) ? field(effect, "name") : nullptr;
    if (!cJSON_IsString(name)) {
        read.error = "effect takes {\"name\": NAME}";
        return false;
    }
    // Looked up by the name as sent; only the message below uses the cut and cleaned copy.
    read.effect = effects::find_effect(name->valuestring);
    if (read.effect == nullptr) {
        read.error =
            "no such effect: " + printable(name->valuestring) + "; serverinfo lists the effects";
        return false;
    }
    return read_priority(request, read, false) && read_duration(request, read) &&
           read_origin(request, read);
}

bool read_adjustment(const cJSON *request, HyperionRequest &read)
{
    const cJSON *adjustment = field(request, "adjustment");
    int64_t brightness = 0;
    if (!cJSON_IsObject(adjustment) ||
        !whole(field(adjustment, "brightness"), 0, 100, brightness)) {
        read.error = "adjustment takes {\"brightness\": a whole number from 0 to 100}";
        return false;
    }
    read.brightness = static_cast<int>(brightness);
    return true;
}

bool read_componentstate(const cJSON *request, HyperionRequest &read)
{
    const cJSON *state = field(request, "componentstate");
    const cJSON *component = cJSON_IsObject(state) ? field(state, "component") : nullptr;
    const cJSON *on = cJSON_IsObject(state) ? field(state, "state") : nullptr;
    // The state must be a JSON true or false; 1 and 0 are refused. The component's name is not
    // checked against a list here.
    if (!cJSON_IsString(component) || !cJSON_IsBool(on)) {
        read.error = "componentstate takes {\"component\": NAME, \"state\": true or false}";
        return false;
    }
    read.component = printable(component->valuestring);
    read.state = cJSON_IsTrue(on);
    return true;
}

bool read_subscribe(const cJSON *request, HyperionRequest &read)
{
    const cJSON *subscribe = field(request, "subscribe");
    if (subscribe == nullptr) return true;
    if (!cJSON_IsArray(subscribe)) {
        read.error = "subscribe takes a list of update names";
        return false;
    }
    // Updates that the bridge has no news of are taken and never sent.
    for (const cJSON *item = subscribe->child; item != nullptr; item = item->next) {
        // An item that is not a string matches none of the names and is passed over. Bits are
        // or-ed in, so a name given twice counts once.
        const std::string_view name = cJSON_IsString(item) ? item->valuestring : "";
        if (name == "priorities-update") read.subscribe |= priorities_update;
        if (name == "adjustment-update") read.subscribe |= adjustment_update;
        if (name == "components-update") read.subscribe |= components_update;
    }
    return true;
}

// True when the field is absent, with `text` left alone; false only when it is there with another
// type.
bool read_string(const cJSON *request, const char *name, std::string &text)
{
    const cJSON *value = field(request, name);
    if (cJSON_IsString(value)) text = value->valuestring;
    return value == nullptr || cJSON_IsString(value);
}

bool read_authorize(const cJSON *request, HyperionRequest &read)
{
    if (!read_string(request, "subcommand", read.subcommand) ||
        !read_string(request, "token", read.token)) {
        read.error = "authorize takes a subcommand and a token as strings";
        return false;
    }
    // Only the subcommand is cleaned and cut. The token stays as sent, since either would alter
    // it.
    read.subcommand = printable(read.subcommand);
    return true;
}

bool read_instance(const cJSON *request, HyperionRequest &read)
{
    int64_t instance = 0;
    const cJSON *value = field(request, "instance");
    if (!read_string(request, "subcommand", read.subcommand) ||
        (value != nullptr && !whole(value, 0, 255, instance))) {
        read.error = "instance takes a subcommand and an instance number";
        return false;
    }
    read.subcommand = printable(read.subcommand);
    // Stays 0 when the request gives no instance.
    read.instance = static_cast<int>(instance);
    return true;
}

bool read_fields(const cJSON *request, HyperionRequest &read)
{
    switch (read.command) {
    case HyperionCommand::color: return read_color(request, read);
    case HyperionCommand::clear: return read_priority(request, read, true);
    case HyperionCommand::adjustment: return read_adjustment(request, read);
    case HyperionCommand::effect: return read_effect(request, read);
    case HyperionCommand::componentstate: return read_componentstate(request, read);
    case HyperionCommand::serverinfo: return read_subscribe(request, read);
    case HyperionCommand::authorize: return read_authorize(request, read);
    case HyperionCommand::instance: return read_instance(request, read);
    // sysinfo and image get here: none of their fields are read.
    default: return true;
    }
}

} // namespace

HyperionRequest read_hyperion_request(std::string_view line)
{
    HyperionRequest read;
    const char *end = nullptr;
    // Parses by length, so the line needs no null byte at its end. cJSON stops after the first
    // value and leaves `end` there, hence the check of the rest: blanks or the \r of a CRLF pass,
    // a second object does not.
    const Json json(cJSON_ParseWithLengthOpts(line.data(), line.size(), &end, false));
    const size_t used = json ? static_cast<size_t>(end - line.data()) : 0;
    if (!json || line.substr(used).find_first_not_of(" \t\r") != std::string_view::npos ||
        !cJSON_IsObject(json.get())) {
        read.error = "a request is one JSON object on a line";
        return read;
    }
    int64_t tan = 0;
    // A tan that is missing, fractional or out of range stays 0 and does not refuse the request.
    // Up to 1e15 a double holds whole numbers exactly, so the reply echoes the same one.
    if (whole(field(json.get(), "tan"), -1e15, 1e15, tan)) read.tan = tan;
    const cJSON *command = field(json.get(), "command");
    if (!cJSON_IsString(command)) {
        read.error = "a request names its command";
        return read;
    }
    read.command_name = printable(command->valuestring);
    for (const CommandName &known : commands)
        if (known.name == command->valuestring) read.command = known.command;
    if (read.command == HyperionCommand::unknown) {
        read.error = "no such command: " + read.command_name;
        return read;
    }
    // The result can be dropped because each reader that returns false has set `error`.
    read_fields(json.get(), read);
    return read;
}

} // namespace ambx::bridge
