#include "tools/ambx-bridge/http_requests.h"

#include "tools/common/colour_argument.h"

#include <cjson/cJSON.h>

#include <charconv>
#include <cmath>
#include <memory>

namespace ambx::bridge {
namespace {

struct JsonDeleter {
    void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

BodyFault fault(std::string field, std::string message)
{
    return {std::move(field), std::move(message)};
}

// An object, or the fault that says why the body is none.
BodyFault parse_object(std::string_view body, Json &json)
{
    const char *end = nullptr;
    json.reset(cJSON_ParseWithLengthOpts(body.data(), body.size(), &end, false));
    const size_t rest = json ? body.size() - static_cast<size_t>(end - body.data()) : 0;
    if (!json ||
        body.substr(body.size() - rest).find_first_not_of(" \t\r\n") != std::string_view::npos)
        return fault("", "the body is not JSON");
    if (!cJSON_IsObject(json.get())) return fault("", "the body is not a JSON object");
    return {};
}

BodyFault read_colours(const cJSON *value, protocol::Colours &colours)
{
    const int count = cJSON_IsArray(value) ? cJSON_GetArraySize(value) : 0;
    if (count != 1 && count != protocol::triplet_count)
        return fault("colours", "takes a list of one or five colours \"rrggbb\"");
    for (int i = 0; i < protocol::triplet_count; ++i) {
        const cJSON *item = cJSON_GetArrayItem(value, count == 1 ? 0 : i);
        const auto colour =
            cJSON_IsString(item) ? tools::read_colour(item->valuestring) : std::nullopt;
        if (!colour) return fault("colours", "takes colours as \"rrggbb\"");
        colours[static_cast<size_t>(i)] = *colour;
    }
    return {};
}

BodyFault read_priority(const cJSON *value, int &priority)
{
    const double number = cJSON_IsNumber(value) ? value->valuedouble : NAN;
    if (!(number >= mood_lowest_priority && number <= mood_highest_priority) ||
        number != std::floor(number))
        return fault("priority", "takes a whole number from 2 to 254 (lower wins)");
    priority = static_cast<int>(number);
    return {};
}

BodyFault read_seconds(const cJSON *value, int64_t &duration_ns)
{
    const double number = cJSON_IsNumber(value) ? value->valuedouble : NAN;
    if (!(number > 0 && number <= mood_longest_seconds))
        return fault("seconds", "takes a number of seconds above 0, up to 86400");
    duration_ns = static_cast<int64_t>(number * 1e9);
    return {};
}

// The number in decimals, so that the file's reader checks it: one set of
// ranges for the file, the command line and the API. The shortest decimals
// that read back as the same number, never rounded: a value just past a
// bound must not round into the range. Whole numbers come without a
// fraction, which a whole-number key needs; every finite number fits.
BodyFault read_setting(const cJSON *item, Settings &settings)
{
    const std::string key = item->string;
    const char *range = settings_key_range(key);
    if (*range == '\0') return fault(key, "is not a setting");
    char text[512];
    std::string_view value;
    if (cJSON_IsNumber(item) && std::isfinite(item->valuedouble)) {
        const auto written =
            std::to_chars(text, text + sizeof text, item->valuedouble, std::chars_format::fixed);
        if (written.ec == std::errc{}) value = std::string_view(text, written.ptr);
    }
    if (!set_settings_key(settings, key, value)) return fault(key, std::string("takes ") + range);
    return {};
}

} // namespace

BodyFault read_mood_request(std::string_view body, MoodRequest &mood)
{
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    MoodRequest read;
    bool has_colours = false;
    for (const cJSON *item = json->child; item != nullptr; item = item->next) {
        const std::string_view key = item->string;
        BodyFault wrong;
        if (key == "colours") {
            wrong = read_colours(item, read.colours);
            has_colours = true;
        } else if (key == "priority") {
            wrong = read_priority(item, read.priority);
        } else if (key == "seconds") {
            wrong = read_seconds(item, read.duration_ns);
        } else {
            wrong = fault(std::string(key), "is not a field of a colour");
        }
        if (!wrong.none()) return wrong;
    }
    if (!has_colours) return fault("colours", "is missing");
    mood = read;
    return {};
}

BodyFault read_settings_change(std::string_view body, Settings &settings)
{
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    Settings changed = settings;
    for (const cJSON *item = json->child; item != nullptr; item = item->next)
        if (BodyFault wrong = read_setting(item, changed); !wrong.none()) return wrong;
    settings = changed;
    return {};
}

BodyFault read_empty_request(std::string_view body)
{
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    if (json->child != nullptr) return fault(json->child->string, "is not a field here");
    return {};
}

} // namespace ambx::bridge
