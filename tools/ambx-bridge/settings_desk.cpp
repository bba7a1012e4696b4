/*
 * Holds the settings and scenes in force, passes changed settings on to the output and the bridge,
 * and saves to the configuration file. Each change goes into memory first and is then written
 * back, if there is a config path. A false result from a failed write therefore leaves the change
 * in force, though not saved.
 */
#include "tools/ambx-bridge/settings_desk.h"

#include "tools/ambx-bridge/config_file.h"
#include "tools/ambx-bridge/config_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ambx::bridge {

constexpr int64_t nanoseconds_per_second = 1'000'000'000;

SettingsDesk::SettingsDesk(const Settings &initial, const char *config_path, Output &output,
                           std::vector<Scene> scenes)
    : current_(initial), scenes_(std::move(scenes)), config_path_(config_path), output_(output)
{
    if (config_path_ != nullptr) remove_leftover_copies(config_path_);
}

bool SettingsDesk::change(const Settings &settings, std::string &error)
{
    current_ = settings;
    output_.set_calibration(settings.calibration);
    // Without a bridge set, the idle time is only kept in current_.
    if (bridge_ != nullptr) bridge_->set_idle_ns(settings.idle_seconds * nanoseconds_per_second);
    return config_path_ == nullptr || write_back(error);
}

const Scene *SettingsDesk::scene(std::string_view name) const
{
    for (const Scene &kept : scenes_)
        if (kept.name == name) return &kept;
    return nullptr;
}

bool SettingsDesk::keep_scene(const Scene &scene, std::string &error)
{
    const auto same = std::find_if(scenes_.begin(), scenes_.end(),
                                   [&](const Scene &kept) { return kept.name == scene.name; });
    // A scene of the same name is replaced in its place, which works even when all 32 places are
    // taken.
    if (same != scenes_.end()) {
        *same = scene;
    } else if (scenes_.size() < most_scenes) {
        scenes_.push_back(scene);
    } else {
        error = "no room: " + std::to_string(most_scenes) + " scenes are kept at the most";
        return false;
    }
    return config_path_ == nullptr || write_back(error);
}

bool SettingsDesk::drop_scene(std::string_view name, std::string &error)
{
    const auto kept = std::find_if(scenes_.begin(), scenes_.end(),
                                   [&](const Scene &scene) { return scene.name == name; });
    if (kept == scenes_.end()) {
        error = "no scene " + std::string(name);
        return false;
    }
    scenes_.erase(kept);
    return config_path_ == nullptr || write_back(error);
}

// Read again at every change: someone may have edited the file since.
bool SettingsDesk::write_back(std::string &error) const
{
    const std::optional<std::string> old_text = read_config_file(config_path_);
    // The new text is built from the old, with the settings put in first and then the scenes. If
    // the file cannot be read, nothing is written.
    if (old_text &&
        replace_config_file(config_path_,
                            config_with_scenes(config_with_settings(*old_text, current_), scenes_)))
        return true;
    error = std::string("cannot write ") + config_path_ + ": " + strerror(errno);
    return false;
}

} // namespace ambx::bridge
