/*
 * Turns a key and the text of its value into one setting of a Calibration, driven by a single
 * table of keys. set_calibration_key looks the key up, parses the value within the key's bounds
 * and stores it only when both steps succeed, so a refused key or value leaves the calibration as
 * it was. The range texts and the list of key names come from the same table.
 */
#include "frames/calibration.h"

#include "parsing/arguments.h"

#include <iterator>
#include <optional>

namespace ambx::frames {
namespace {

enum class Target { brightness, saturation, minimum_level, gamma_all, gamma, gain };

struct Key {
    const char *name;
    Target target;
    // Read by set for gamma and gain only; the red in the other rows is a filler.
    Channel channel;
    double min;
    double max;
    // Words for min and max, kept by hand: a changed bound needs its text changed too.
    const char *range;
};

// Gamma 0 would light every channel fully; the upper bounds are far beyond
// any useful setting and only keep the tables meaningful.
const Key keys[] = {
    {"brightness", Target::brightness, red, 0, 4, "a number from 0 to 4"},
    {"saturation", Target::saturation, red, 0, 4, "a number from 0 to 4"},
    {"minimum-level", Target::minimum_level, red, 0, 255, "a whole number from 0 to 255"},
    {"gamma", Target::gamma_all, red, 0.1, 10, "a number from 0.1 to 10"},
    {"gamma-red", Target::gamma, red, 0.1, 10, "a number from 0.1 to 10"},
    {"gamma-green", Target::gamma, green, 0.1, 10, "a number from 0.1 to 10"},
    {"gamma-blue", Target::gamma, blue, 0.1, 10, "a number from 0.1 to 10"},
    {"gain-red", Target::gain, red, 0, 4, "a number from 0 to 4"},
    {"gain-green", Target::gain, green, 0, 4, "a number from 0 to 4"},
    {"gain-blue", Target::gain, blue, 0, 4, "a number from 0 to 4"},
};

const Key *find(std::string_view name)
{
    for (const Key &key : keys)
        if (name == key.name) return &key;
    return nullptr;
}

void set(Calibration &calibration, const Key &key, double value)
{
    switch (key.target) {
    case Target::brightness: calibration.brightness = value; break;
    case Target::saturation: calibration.saturation = value; break;
    // The cast loses nothing, since parse_value lets only whole numbers from 0 to 255 through.
    case Target::minimum_level: calibration.minimum_level = static_cast<uint8_t>(value); break;
    // Overwrites all three channels, so order counts: gamma-red 2 followed by gamma 1.8 leaves red
    // at 1.8.
    case Target::gamma_all: calibration.gamma = {value, value, value}; break;
    case Target::gamma: calibration.gamma[key.channel] = value; break;
    case Target::gain: calibration.gain[key.channel] = value; break;
    }
}

std::optional<double> parse_value(const Key &key, std::string_view value)
{
    if (key.target != Target::minimum_level) return parsing::parse_decimal(value, key.min, key.max);
    // The bounds are literals here; the table's min and max are not read for this key.
    const std::optional<int64_t> level = parsing::parse_number(value, 0, 255);
    if (!level) return std::nullopt;
    return static_cast<double>(*level);
}

constexpr std::array<const char *, std::size(keys)> names_of_keys()
{
    std::array<const char *, std::size(keys)> names{};
    for (size_t i = 0; i < std::size(keys); ++i) names[i] = keys[i].name;
    return names;
}

} // namespace

// The 10 must equal the number of rows in keys: an added row does not compile until it is changed
// here and in the header.
const std::array<const char *, 10> calibration_keys = names_of_keys();

KeyOutcome set_calibration_key(Calibration &calibration, std::string_view name,
                               std::string_view value)
{
    const Key *key = find(name);
    if (key == nullptr) return KeyOutcome::unknown_key;
    const std::optional<double> parsed = parse_value(*key, value);
    if (!parsed) return KeyOutcome::bad_value;
    set(calibration, *key, *parsed);
    return KeyOutcome::set;
}

const char *calibration_key_range(std::string_view name)
{
    const Key *key = find(name);
    return key != nullptr ? key->range : "";
}

} // namespace ambx::frames
