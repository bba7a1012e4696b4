// The one place where settings change while the bridge runs: the page, the
// HTTP API and any other remote control go through it. A change applies at
// once to the colour stage and the idle time, and with a configuration file
// it is written back there so that it survives a restart.
#pragma once

#include "tools/ambx-bridge/bridge.h"
#include "tools/ambx-bridge/output.h"
#include "tools/ambx-bridge/scene.h"
#include "tools/ambx-bridge/settings.h"

#include <string>
#include <vector>

namespace ambx::bridge {

class SettingsDesk {
  public:
    // `config_path` may be null: the settings then last until the bridge
    // ends. With a file, what a write killed halfway left beside it goes.
    SettingsDesk(const Settings &initial, const char *config_path, Output &output,
                 std::vector<Scene> scenes = {});
    // The loop comes after the inputs, which come after the desk.
    void steer_idle_of(Bridge &bridge) { bridge_ = &bridge; }

    const Settings &current() const { return current_; }

    // The settings apply even when the file cannot be written; then false,
    // with `error` saying why.
    bool change(const Settings &settings, std::string &error);

    const std::vector<Scene> &scenes() const { return scenes_; }
    // Null for a name that is not kept.
    const Scene *scene(std::string_view name) const;
    // In place of one of the same name; kept in the file as the settings are.
    // False, with `error`, when the list is full or the file cannot be
    // written (the scene is kept for this run then).
    bool keep_scene(const Scene &scene, std::string &error);
    // False when there is none of that name, or the file cannot be written.
    bool drop_scene(std::string_view name, std::string &error);

  private:
    bool write_back(std::string &error) const;

    Settings current_;
    std::vector<Scene> scenes_;
    const char *config_path_;
    Output &output_;
    Bridge *bridge_ = nullptr;
};

} // namespace ambx::bridge
