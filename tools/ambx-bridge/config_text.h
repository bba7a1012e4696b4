// The configuration file rewritten with new settings, as a person would edit
// it: each key's line keeps its place and its comment, comments and lines
// this program does not know stay as they are, and keys that were missing
// are added at the end.
#pragma once

#include "tools/ambx-bridge/scene.h"
#include "tools/ambx-bridge/settings.h"

#include <span>
#include <string>
#include <string_view>

namespace ambx::bridge {

std::string config_with_settings(std::string_view text, const Settings &settings);
// The scenes' lines in place of the old ones: where the first of them stood,
// or at the end.
std::string config_with_scenes(std::string_view text, std::span<const Scene> scenes);

} // namespace ambx::bridge
