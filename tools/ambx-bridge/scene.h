// A scene: what a person chose by hand, kept under a name to come back to:
// a mood colour (five colours at a rank) or an effect with its parameters.
// Kept in the configuration file as one line each,
//
//   scene = evening effect=candle speed=1 brightness=0.6 seed=1 minutes=30 colours=ff8a14,000000
//   priority=50 scene = reading colours=fff0e0,fff0e0,fff0e0,fff0e0,fff0e0 priority=40
//
// so that a person can read and edit them as the other keys.
#pragma once

#include "tools/ambx-bridge/effect_input.h"

#include <optional>
#include <string>
#include <string_view>

namespace ambx::bridge {

constexpr const char *scene_key = "scene";
constexpr size_t most_scenes = 32;
constexpr size_t longest_scene_name = 32;

struct Scene {
    std::string name;
    EffectRun effect;            // no kind: a mood colour
    protocol::Colours colours{}; // the mood colour's
    int rank = mood_default_priority;
};

// Letters, digits, '-' and '_', up to longest_scene_name.
bool is_scene_name(std::string_view name);

// The value of a scene's line, and the scene read back from one; nullopt for
// a value that is not a whole scene.
std::string scene_text(const Scene &scene);
std::optional<Scene> read_scene(std::string_view text);

} // namespace ambx::bridge
