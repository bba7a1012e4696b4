// ambxd's pipe as the tests of the built daemon use it: a write is one
// opening of the pipe, as a frame source makes it, and the pipe can be taken
// away while the daemon waits on it.
#pragma once

#include "protocol/pipe_protocol.h"

#include <cstdint>
#include <span>
#include <string>

namespace ambx::test {

inline const std::string daemon_pipe_path = ambx::protocol::pipe_path;

// Opens the pipe (waiting for the daemon's open), writes all of `bytes` and
// closes it; false when any of that failed.
bool write_opening(std::span<const uint8_t> bytes);

// A writer comes and the pipe goes with it: the daemon's pass under way reads
// nothing, and its next open fails.
bool remove_pipe_under_the_daemon();

} // namespace ambx::test
