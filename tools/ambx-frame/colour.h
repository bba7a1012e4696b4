// Colours as people type them on a command line or in a script.
#pragma once

#include "protocol/pipe_protocol.h"
#include "protocol/pipe_protocol.h"

namespace ambx::frame {

// What to say to someone whose colour was refused.
constexpr char colour_forms[] = "give RRGGBB or #RRGGBB in hex";

// Three words are C1 C2 C3, with triplets 0 and 4 black; five words are
// triplets 0 to 4. Returns the first word that is no colour, or nullptr.
const char *frame_from_colours(const char *const *words, int count, protocol::Frame &frame);

} // namespace ambx::frame
