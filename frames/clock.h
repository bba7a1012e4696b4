// Time on the monotonic clock, in nanoseconds: immune to clock changes,
// and plain integers make the pacing arithmetic obvious.
#pragma once

#include <cstdint>
#include <limits>
#include <time.h>

namespace ambx::frames {

constexpr int64_t nanoseconds_per_second = 1'000'000'000;
// A time on the monotonic clock that never comes: the deadline of what is
// not due at all (no frame to write, no colours held, no timer to keep).
constexpr int64_t never = std::numeric_limits<int64_t>::max();

int64_t monotonic_ns();
timespec to_timespec(int64_t ns);

} // namespace ambx::frames
