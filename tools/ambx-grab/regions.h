// The part of the picture that each triplet's colour comes from: by default
// the screen regions that ambxd's lights stand for, or any given by --region.
#pragma once

#include "protocol/pipe_protocol.h"

#include <string_view>

namespace ambx::grab {

using protocol::Region;
using protocol::Regions;

// Reads "X0,Y0,X1,Y1". Returns nullptr and sets region when text is one,
// else says what is wrong with it (a phrase to put after the option's name).
const char *parse_region(std::string_view text, Region &region);

} // namespace ambx::grab
