// How long a frame source waits before it tries a server again that it could
// not reach: short at first, since a server that restarts is back within a
// moment, then growing, so that a server that stays away costs nothing.
#pragma once

#include <cstdint>

namespace ambx::frames {

constexpr int64_t first_retry_pause_ns = 250'000'000;
constexpr int64_t longest_retry_pause_ns = 2'000'000'000;

// After `failures` tries in a row that failed; 0 before the first failure.
int64_t retry_pause_ns(int failures);

} // namespace ambx::frames
