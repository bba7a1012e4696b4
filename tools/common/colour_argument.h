// A colour for the lights as the tools take it: RRGGBB or #RRGGBB in hex.
#pragma once

#include "protocol/pipe_protocol.h"

#include <optional>
#include <string_view>

namespace ambx::tools {

// Nothing when the text is no colour.
std::optional<protocol::Rgb> read_colour(std::string_view text);

} // namespace ambx::tools
