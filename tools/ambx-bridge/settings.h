// What the bridge's users may change while it runs: the colour stage and the
// idle time. The names are the configuration file's keys, so that the file,
// the command line and the HTTP API speak one vocabulary.
#pragma once

#include "frames/calibration.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ambx::bridge {

constexpr int64_t longest_idle_seconds = 24 * 3600;
constexpr const char *idle_key = "idle";
constexpr const char *idle_range = "a whole number of seconds from 0 to 86400";

struct Settings {
    frames::Calibration calibration;
    int64_t idle_seconds = 5; // 0: keep the last colours

    friend bool operator==(const Settings &, const Settings &) = default;
};

// The keys that say everything a Settings holds: the per-channel gammas
// stand for the one "gamma" key, which sets all three.
constexpr std::array<const char *, 10> settings_keys{
    "brightness", "saturation", "minimum-level", "gamma-red", "gamma-green",
    "gamma-blue", "gain-red",   "gain-green",    "gain-blue", idle_key};

// The value of one of settings_keys as the file and the command line write
// it: "2.2", "0.9", "5".
std::string settings_value(const Settings &settings, std::string_view key);

// Sets one key from its text; false for an unknown key or a bad value, with
// the settings unchanged.
bool set_settings_key(Settings &settings, std::string_view key, std::string_view value);

// What a key takes, for a message: "a number from 0 to 4".
const char *settings_key_range(std::string_view key);

} // namespace ambx::bridge
