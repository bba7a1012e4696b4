// How a frame source corrects its colours for the lights and the room:
// everything that a user tunes once. The defaults change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ambx::frames {

enum Channel { red, green, blue };

struct Calibration {
    double brightness = 1;                // scales every channel
    std::array<double, 3> gamma{1, 1, 1}; // per channel: output = input ^ gamma
    std::array<double, 3> gain{1, 1, 1};  // per channel: the white balance
    double saturation = 1;                // 0 grey, 1 as it came, above 1 more vivid
    uint8_t minimum_level = 0;            // the lights never go darker than this

    friend bool operator==(const Calibration &, const Calibration &) = default;
};

enum class KeyOutcome { set, unknown_key, bad_value };

// The one reader of calibration keys, for the configuration file and the
// command line alike: `key` is the name without "--".
KeyOutcome set_calibration_key(Calibration &calibration, std::string_view key,
                               std::string_view value);

// What a key takes, for a message about a bad value: "a number from 0 to 4".
const char *calibration_key_range(std::string_view key);

// Every key, for the command line's options and the help.
extern const std::array<const char *, 10> calibration_keys;

} // namespace ambx::frames
