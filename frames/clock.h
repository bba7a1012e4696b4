// Time on the monotonic clock, in nanoseconds: immune to clock changes,
// and plain integers make the pacing arithmetic obvious.
#pragma once

#include <cstdint>
#include <time.h>

namespace ambx::frames {

constexpr int64_t nanoseconds_per_second = 1'000'000'000;

int64_t monotonic_ns();
timespec to_timespec(int64_t ns);

} // namespace ambx::frames
