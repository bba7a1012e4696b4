/*
 * Turns a scene into its one-line text and back. scene_text writes the name first, then the effect
 * with its parameters or else the colours, and the priority last; read_scene splits such a line at
 * spaces and hands each key=value field to read_field. The form works because a valid name holds
 * neither a space nor an equals sign. Reading is all or nothing: one bad field drops the whole
 * scene, so the helpers may leave a half-filled Scene behind.
 */
#include "tools/ambx-bridge/scene.h"

#include "parsing/arguments.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace ambx::bridge {
namespace {

constexpr int lowest_rank = 2;
constexpr int highest_rank = 254;

std::string hex(protocol::Rgb colour)
{
    // Six digits and the terminating zero take 7 of the 8 bytes.
    char text[8];
    snprintf(text, sizeof text, "%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

std::string number(double value)
{
    // %g keeps six significant digits, so 0.12345678 is written as 0.123457 and reads back as
    // that.
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    // Empty parts are skipped, so "a,,b" gives "a" and "b", and repeated spaces between fields do
    // no harm. Without a further separator, end becomes the text's size, and start then passes it
    // and ends the loop.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "rrggbb,rrggbb": exactly `count` of them.
bool read_colours(std::string_view text, size_t count, protocol::Rgb *colours)
{
    const std::vector<std::string_view> parts = split(text, ',');
    if (parts.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        const auto packed = parsing::parse_colour(parts[i]);
        if (!packed) return false;
        // The casts keep the low byte: for ff8a14 the shifts leave ff, ff8a and ff8a14, which give
        // ff, 8a and 14.
        colours[i] = {uint8_t(*packed >> 16), uint8_t(*packed >> 8), uint8_t(*packed)};
    }
    return true;
}

// Sets `into` from what was read; false when nothing was.
template <class Into, class Read> bool take(std::optional<Read> read, Into &into)
{
    if (read) into = static_cast<Into>(*read);
    return read.has_value();
}

bool read_effect_field(std::string_view key, std::string_view value, Scene &scene)
{
    effects::EffectParameters &p = scene.effect.parameters;
    if (key == "speed")
        return take(parsing::parse_decimal(value, effects::slowest_speed, effects::fastest_speed),
                    p.speed);
    if (key == "brightness") return take(parsing::parse_decimal(value, 0, 1), p.brightness);
    if (key == "seed") return take(parsing::parse_number(value, 0, UINT32_MAX), p.seed);
    if (key == "minutes")
        return take(parsing::parse_decimal(value, 0, effects::longest_minutes), p.minutes) &&
               p.minutes > 0;
    if (key == "colours") {
        protocol::Rgb two[2];
        if (!read_colours(value, 2, two)) return false;
        p.first = two[0];
        p.second = two[1];
        return true;
    }
    return false;
}

bool read_field(std::string_view field, Scene &scene)
{
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = field.substr(0, equals);
    const std::string_view value = field.substr(equals + 1);
    if (key == "priority")
        return take(parsing::parse_number(value, lowest_rank, highest_rank), scene.rank);
    if (key == "effect") {
        // The defaults replace all parameters at once, so this must run before any field that sets
        // one.
        scene.effect.kind = effects::find_effect(value);
        if (scene.effect.kind != nullptr) scene.effect.parameters = scene.effect.kind->defaults;
        return scene.effect.kind != nullptr;
    }
    // With an effect, "colours" means its two colours; without one, it means one colour per
    // triplet.
    if (scene.effect.kind != nullptr) return read_effect_field(key, value, scene);
    return key == "colours" && read_colours(value, protocol::triplet_count, scene.colours.data());
}

} // namespace

bool is_scene_name(std::string_view name)
{
    if (name.empty() || name.size() > longest_scene_name) return false;
    // The cast is needed because isalnum is undefined for a negative char, which bytes beyond
    // ASCII can be.
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

std::string scene_text(const Scene &scene)
{
    std::string text = scene.name;
    if (scene.effect.kind != nullptr) {
        const effects::EffectParameters &p = scene.effect.parameters;
        text += " effect=" + std::string(scene.effect.kind->name) + " speed=" + number(p.speed) +
                " brightness=" + number(p.brightness) + " seed=" + std::to_string(p.seed) +
                " minutes=" + number(p.minutes) + " colours=" + hex(p.first) + "," + hex(p.second);
    } else {
        text += " colours=";
        for (size_t t = 0; t < scene.colours.size(); ++t)
            text += (t > 0 ? "," : "") + hex(scene.colours[t]);
    }
    return text + " priority=" + std::to_string(scene.rank);
}

// The effect comes first, so that its parameters start from its defaults.
std::optional<Scene> read_scene(std::string_view text)
{
    const std::vector<std::string_view> fields = split(parsing::trimmed(text), ' ');
    if (fields.empty() || !is_scene_name(fields[0])) return std::nullopt;
    Scene scene;
    scene.name = fields[0];
    bool has_colours = false;
    for (size_t i = 1; i < fields.size(); ++i) {
        // A later effect field would wipe parameters already read, so it is refused anywhere but
        // right after the name.
        if (i > 1 && fields[i].starts_with("effect=")) return std::nullopt;
        if (!read_field(fields[i], scene)) return std::nullopt;
        has_colours = has_colours || fields[i].starts_with("colours=");
    }
    // An effect can do without colours, as it has defaults; a mood colour is nothing without them.
    if (scene.effect.kind == nullptr && !has_colours) return std::nullopt;
    return scene;
}

} // namespace ambx::bridge
