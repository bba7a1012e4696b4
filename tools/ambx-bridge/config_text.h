// The configuration file rewritten with new settings, as a person would edit
// it: each key's line keeps its place and its comment, comments and lines
// this program does not know stay as they are, and keys that were missing
// are added at the end.
#pragma once

#include "tools/ambx-bridge/settings.h"

#include <string>
#include <string_view>

namespace ambx::bridge {

std::string config_with_settings(std::string_view text, const Settings &settings);

} // namespace ambx::bridge
