/*
 * Rebuilds the configuration text line by line into a new string; nothing here touches the disk.
 * Both rewriting functions ask key_of what a line sets, copy the lines that are not theirs and put
 * fresh values in place of the others. Whatever found no place on the way is added after the last
 * line. A last line without a newline gains one.
 */
#include "tools/ambx-bridge/config_text.h"

#include "parsing/arguments.h"

#include <algorithm>
#include <vector>

namespace ambx::bridge {
namespace {

using parsing::trimmed;

// The key of a `key = value` line; empty for a comment, a blank line or
// anything else.
std::string_view key_of(std::string_view line)
{
    // Cut at the '#' before looking for '=', so that a commented-out "# gamma = 2" sets nothing.
    const std::string_view content = line.substr(0, line.find('#'));
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) return {};
    return trimmed(content.substr(0, equals));
}

bool is_settings_key(std::string_view key)
{
    return std::find(settings_keys.begin(), settings_keys.end(), key) != settings_keys.end();
}

bool one_gamma(const Settings &settings)
{
    const auto &gamma = settings.calibration.gamma;
    return gamma[0] == gamma[1] && gamma[1] == gamma[2];
}

bool is_default(std::string_view key, const Settings &settings)
{
    return settings_value(settings, key) == settings_value(Settings{}, key);
}

// The line is built anew, so its old indentation and spacing go: "key=1 # desk" with the value 2
// becomes "key = 2  # desk".
std::string line_for(std::string_view key, const std::string &value, std::string_view old_line)
{
    std::string line = std::string(key) + " = " + value;
    const size_t comment = old_line.find('#');
    if (comment != std::string_view::npos) line += "  " + std::string(old_line.substr(comment));
    return line;
}

} // namespace

std::string config_with_settings(std::string_view text, const Settings &settings)
{
    std::string result;
    std::vector<std::string_view> written;
    bool gamma_written = false;
    for (size_t start = 0; start < text.size();) {
        // On a last line without a newline find gives npos; min turns that into text.size(), and
        // the step past it ends the loop.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::string_view key = key_of(line);
        if (key == "gamma") {
            // Kept while the channels agree; else the per-channel keys say it.
            if (one_gamma(settings)) {
                result += line_for(key, settings_value(settings, "gamma-red"), line) + '\n';
                gamma_written = true;
            }
            // When the channels differ, the line goes with its comment; the loop over
            // settings_keys then adds the channels that no line has given and that are not at
            // their default.
            continue;
        }
        if (!is_settings_key(key)) {
            result.append(line).push_back('\n');
            continue;
        }
        // A key given twice counted with its last value: one line says it now.
        if (std::find(written.begin(), written.end(), key) != written.end()) continue;
        written.push_back(key);
        result += line_for(key, settings_value(settings, key), line) + '\n';
    }
    // A missing key reads as its default.
    for (const std::string_view key : settings_keys) {
        // A kept gamma line already speaks for the three channels, so none of them is added after
        // it.
        const bool said = std::find(written.begin(), written.end(), key) != written.end() ||
                          (gamma_written && key.starts_with("gamma-"));
        if (!said && !is_default(key, settings))
            result += line_for(key, settings_value(settings, key), {}) + '\n';
    }
    return result;
}

std::string config_with_scenes(std::string_view text, std::span<const Scene> scenes)
{
    std::string lines;
    for (const Scene &scene : scenes)
        lines += std::string(scene_key) + " = " + scene_text(scene) + "\n";
    std::string result;
    bool placed = false;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (key_of(line) != scene_key) {
            result += std::string(line) + "\n";
        } else if (!placed) {
            // The first old scene line gives way to the whole new list; later ones are dropped.
            // With no scenes the list is empty and the old lines just vanish.
            result += lines;
            placed = true;
        }
    }
    if (!placed) result += lines;
    return result;
}

} // namespace ambx::bridge
