/*
 * Converts settings to text and back, one key at a time. The idle time is handled here, and other
 * keys are passed to the calibration functions for setting and for their range. Reading has its
 * own branches, so a new entry in `settings_keys` needs one in `settings_value` too.
 */
#include "tools/ambx-bridge/settings.h"

#include "parsing/arguments.h"

#include <cstdio>

namespace ambx::bridge {
namespace {

// Six decimals are finer than any step of the colour stage's tables; the
// trailing zeros go, since the file is for people too.
std::string decimal(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%.6f", value);
    std::string written(text);
    // "0.900000" becomes "0.9"; "2.000000" becomes "2." and then loses the point as well.
    written.erase(written.find_last_not_of('0') + 1);
    if (written.back() == '.') written.pop_back();
    return written;
}

} // namespace

std::string settings_value(const Settings &settings, std::string_view key)
{
    const frames::Calibration &c = settings.calibration;
    if (key == idle_key) return std::to_string(settings.idle_seconds);
    if (key == "minimum-level") return std::to_string(c.minimum_level);
    if (key == "brightness") return decimal(c.brightness);
    if (key == "saturation") return decimal(c.saturation);
    const std::string_view channel_names[] = {"red", "green", "blue"};
    for (int channel = 0; channel < 3; ++channel) {
        // The part after the dash picks the channel: "gain-red" compares as "red". Without a dash,
        // npos + 1 wraps to 0 and the whole key is compared.
        if (key.substr(key.find('-') + 1) != channel_names[channel]) continue;
        if (key.starts_with("gamma-")) return decimal(c.gamma[channel]);
        if (key.starts_with("gain-")) return decimal(c.gain[channel]);
    }
    return {};
}

bool set_settings_key(Settings &settings, std::string_view key, std::string_view value)
{
    if (key != idle_key)
        return frames::set_calibration_key(settings.calibration, key, value) ==
               frames::KeyOutcome::set;
    const auto seconds = parsing::parse_number(value, 0, longest_idle_seconds);
    if (!seconds) return false;
    settings.idle_seconds = *seconds;
    return true;
}

const char *settings_key_range(std::string_view key)
{
    return key == idle_key ? idle_range : frames::calibration_key_range(key);
}

} // namespace ambx::bridge
