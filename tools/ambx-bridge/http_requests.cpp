/*
 * Turns the bytes of a request body into typed values, or into a BodyFault for the first thing
 * found wrong. The public readers share one path: parse_object makes the cJSON tree, a loop walks
 * its members in body order, and small field readers check and convert each value. Results gather
 * in a local variable and reach the caller's argument only after the whole walk. Members with an
 * unknown key are refused, not skipped. A blank body is accepted only by the off's reader and the
 * empty request's reader; the others need an object.
 */
#include "tools/ambx-bridge/http_requests.h"

#include "tools/ambx-bridge/scene.h"
#include "tools/common/colour_argument.h"

#include <cjson/cJSON.h>

#include <charconv>
#include <cmath>
#include <memory>

namespace ambx::bridge {
namespace {

// Frees the whole tree when a reader returns. Views of a member's key or text die with it, which
// is why faults and results copy them into strings.
struct JsonDeleter {
    void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// The message must not be empty: BodyFault::none() takes an empty message for success.
BodyFault fault(std::string field, std::string message)
{
    return {std::move(field), std::move(message)};
}

// An object, or the fault that says why the body is none.
BodyFault parse_object(std::string_view body, Json &json)
{
    const char *end = nullptr;
    json.reset(cJSON_ParseWithLengthOpts(body.data(), body.size(), &end, false));
    // The count of bytes after the parsed value. For the body "{} x" the parser stops at byte 2 of
    // 4, so rest is 2 and the tail " x" is refused, while "{} " passes. With no tree, end is not
    // used.
    const size_t rest = json ? body.size() - static_cast<size_t>(end - body.data()) : 0;
    if (!json ||
        body.substr(body.size() - rest).find_first_not_of(" \t\r\n") != std::string_view::npos)
        return fault("", "the body is not JSON");
    if (!cJSON_IsObject(json.get())) return fault("", "the body is not a JSON object");
    return {};
}

// Fills all five entries from a list of one or five. A fault at a later item leaves the earlier
// entries written, so callers pass a local copy.
BodyFault read_colours(const cJSON *value, protocol::Colours &colours)
{
    const int count = cJSON_IsArray(value) ? cJSON_GetArraySize(value) : 0;
    if (count != 1 && count != protocol::triplet_count)
        return fault("colours", "takes a list of one or five colours \"rrggbb\"");
    for (int i = 0; i < protocol::triplet_count; ++i) {
        // A single colour is read again from index 0 for each of the five places; a list of five
        // is read index by index.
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
    // The test is negated so that NAN, which stands for a value that is no number, fails it as
    // well: comparisons with NAN are false. 2 and 254 pass, 1 is out of range, and 2.5 falls to
    // the floor test.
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
    // 1.5 seconds become 1500000000 ns. The upper bound of 86400 gives 8.64e13, far inside
    // int64_t, so the cast cannot overflow.
    duration_ns = static_cast<int64_t>(number * 1e9);
    return {};
}

// A number from `lowest` to `highest`, or the fault in `wording`.
BodyFault read_range(const cJSON *value, const char *field, double lowest, double highest,
                     const char *wording, double &number)
{
    const double read = cJSON_IsNumber(value) ? value->valuedouble : NAN;
    // Both bounds are included, so a caller that wants a value above 0 must refuse 0 itself. NAN
    // fails here too, and on a fault `number` keeps its old value.
    if (!(read >= lowest && read <= highest)) return fault(field, wording);
    number = read;
    return {};
}

// With one colour in the list only `first` is written, and `second` keeps what the caller put
// there, which is the effect's default.
BodyFault read_effect_colours(const cJSON *value, effects::EffectParameters &parameters)
{
    const int count = cJSON_IsArray(value) ? cJSON_GetArraySize(value) : 0;
    if (count != 1 && count != 2) return fault("colours", "takes a list of one or two colours");
    protocol::Rgb *const targets[] = {&parameters.first, &parameters.second};
    for (int i = 0; i < count; ++i) {
        const cJSON *item = cJSON_GetArrayItem(value, i);
        const auto colour =
            cJSON_IsString(item) ? tools::read_colour(item->valuestring) : std::nullopt;
        if (!colour) return fault("colours", "takes colours as \"rrggbb\"");
        *targets[i] = *colour;
    }
    return {};
}

// Reads one member into `run`, which must already hold the effect's defaults. The key "name"
// passes without a look at its value, as read_effect_request has resolved it before the first
// call.
BodyFault read_effect_field(const cJSON *item, EffectRun &run)
{
    const std::string_view key = item->string;
    effects::EffectParameters &parameters = run.parameters;
    double number = 0;
    BodyFault wrong;
    if (key == "speed") {
        wrong = read_range(item, "speed", effects::slowest_speed, effects::fastest_speed,
                           "takes a number from 0.1 to 10", parameters.speed);
    } else if (key == "brightness") {
        wrong = read_range(item, "brightness", 0, 1, "takes a number from 0 to 1",
                           parameters.brightness);
    } else if (key == "minutes") {
        const char *wording = "takes a number of minutes above 0, up to 1440";
        wrong = read_range(item, "minutes", 0, effects::longest_minutes, wording, number);
        // read_range lets its lower bound through, so 0 is refused here with the same wording.
        // Only a value that passed both tests is stored.
        if (wrong.none() && number == 0) wrong = fault("minutes", wording);
        if (wrong.none()) parameters.minutes = number;
    } else if (key == "seed") {
        const char *wording = "takes a whole number from 0 to 4294967295";
        wrong = read_range(item, "seed", 0, UINT32_MAX, wording, number);
        // UINT32_MAX is exact as a double, so the range test is exact as well. With the fraction
        // refused here, the cast below keeps the value unchanged.
        if (wrong.none() && number != std::floor(number)) wrong = fault("seed", wording);
        if (wrong.none()) parameters.seed = static_cast<uint32_t>(number);
    } else if (key == "colours") {
        wrong = read_effect_colours(item, parameters);
    } else if (key == "priority") {
        wrong = read_priority(item, run.rank);
    } else if (key == "seconds") {
        wrong = read_seconds(item, run.duration_ns);
    } else if (key != "name") {
        wrong = fault(std::string(key), "is not a field of an effect");
    }
    return wrong;
}

BodyFault read_transition(const cJSON *value, int64_t &transition_ns)
{
    double seconds = 0;
    BodyFault wrong = read_range(value, "transition", 0, longest_transition_seconds,
                                 "takes a number of seconds from 0 to 3600", seconds);
    // Unlike the other times, 0 is valid here. 2.5 seconds become 2500000000 ns.
    if (wrong.none()) transition_ns = static_cast<int64_t>(seconds * 1e9);
    return wrong;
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
    // An empty range text marks a key that settings_key_range does not know. Otherwise the same
    // text is the wording of the fault below.
    if (*range == '\0') return fault(key, "is not a setting");
    char text[512];
    // Stays empty for a value that is not a finite number; set_settings_key gives the verdict on
    // that as on any other text. 30 is handed over as "30" and 0.5 as "0.5".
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

// Only the colours are required; what is left out keeps the defaults of MoodRequest. A key given
// twice is read twice and the later value wins, so {"priority": 5, "priority": 9} ends with 9.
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
        } else if (key == "transition") {
            wrong = read_transition(item, read.transition_ns);
        } else {
            wrong = fault(std::string(key), "is not a field of a colour");
        }
        if (!wrong.none()) return wrong;
    }
    if (!has_colours) return fault("colours", "is missing");
    mood = read;
    return {};
}

BodyFault read_effect_request(std::string_view body, EffectRun &run)
{
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    // The name is looked up before the walk, wherever it stands in the body, because the effect's
    // defaults have to be in place before other members overwrite them. Of two names the first
    // counts.
    const cJSON *name = cJSON_GetObjectItemCaseSensitive(json.get(), "name");
    if (name == nullptr) return fault("name", "is missing");
    const effects::EffectKind *kind =
        cJSON_IsString(name) ? effects::find_effect(name->valuestring) : nullptr;
    if (kind == nullptr) return fault("name", "is not an effect; GET /api/effects lists them");
    EffectRun read;
    read.kind = kind;
    read.parameters = kind->defaults;
    for (const cJSON *item = json->child; item != nullptr; item = item->next)
        if (BodyFault wrong = read_effect_field(item, read); !wrong.none()) return wrong;
    run = read;
    return {};
}

BodyFault read_settings_change(std::string_view body, Settings &settings)
{
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    // Each member is applied to this copy, so a fault in the third setting also discards the first
    // two. An empty object is sound and changes nothing.
    Settings changed = settings;
    for (const cJSON *item = json->child; item != nullptr; item = item->next)
        if (BodyFault wrong = read_setting(item, changed); !wrong.none()) return wrong;
    settings = changed;
    return {};
}

BodyFault read_off_request(std::string_view body, int64_t &transition_ns)
{
    // A blank body is no JSON, so it is caught before parse_object would refuse it. It means the
    // same as an empty object: a transition of 0.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        transition_ns = 0;
        return {};
    }
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    int64_t read = 0;
    for (const cJSON *item = json->child; item != nullptr; item = item->next) {
        const BodyFault wrong = std::string_view(item->string) == "transition"
                                    ? read_transition(item, read)
                                    : fault(item->string, "is not a field of an off");
        if (!wrong.none()) return wrong;
    }
    transition_ns = read;
    return {};
}

BodyFault read_sleep_request(std::string_view body, int64_t &duration_ns)
{
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    // Below the valid range, so it still shows after the loop when no "minutes" member was read.
    double minutes = -1;
    for (const cJSON *item = json->child; item != nullptr; item = item->next) {
        if (std::string_view(item->string) != "minutes")
            return fault(item->string, "is not a field of a sleep timer");
        const char *wording = "takes a number of minutes above 0, up to 1440";
        if (BodyFault wrong =
                read_range(item, "minutes", 0, longest_sleep_minutes, wording, minutes);
            !wrong.none() || minutes == 0)
            return fault("minutes", wording);
    }
    if (minutes < 0) return fault("minutes", "is missing");
    // One minute is 60e9 ns, so 30 minutes give 1.8e12.
    duration_ns = static_cast<int64_t>(minutes * 60e9);
    return {};
}

BodyFault read_scene_request(std::string_view body, std::string &name)
{
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    std::string read;
    for (const cJSON *item = json->child; item != nullptr; item = item->next) {
        if (std::string_view(item->string) != "name")
            return fault(item->string, "is not a field of a scene");
        if (!cJSON_IsString(item) || !is_scene_name(item->valuestring))
            return fault("name", "takes letters, digits, - and _, up to 32 of them");
        read = item->valuestring;
    }
    // A member that fails its check returns from the loop, so an empty string here comes from a
    // body without a name.
    if (read.empty()) return fault("name", "is missing");
    name = read;
    return {};
}

BodyFault read_empty_request(std::string_view body)
{
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
    Json json;
    if (BodyFault wrong = parse_object(body, json); !wrong.none()) return wrong;
    // The first member is enough to refuse the body, and the fault carries its key.
    if (json->child != nullptr) return fault(json->child->string, "is not a field here");
    return {};
}

} // namespace ambx::bridge
