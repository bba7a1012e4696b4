// What ambxd shows the tests: the line it prints once it waits on its pipe,
// the one it prints once the pipe is gone, and the lights a frame reaches in
// direct mode.
#pragma once

#include "tests/support/colour_report.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ambx::test {

inline const std::string pipe_ready_line = "\xD6"
                                           "ffne pipe .....\n";
inline const std::string shutdown_line = "Pipe nicht gefunden, schalte aus!\n";

// Direct mode: C1, C2, C1, C3, C2 to lights 0 to 4 (the colours as the
// lights get them, after the dimming of C1's and C2's blue).
inline std::vector<LightColour> direct_mode_lights(uint32_t c1, uint32_t c2, uint32_t c3)
{
    return {{0, c1}, {1, c2}, {2, c1}, {3, c3}, {4, c2}};
}

} // namespace ambx::test
