/*
 * Reads the monotonic clock as a single count of nanoseconds and splits such a count back into
 * seconds and remainder.
 */
#include "frames/clock.h"

namespace ambx::frames {

int64_t monotonic_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * nanoseconds_per_second + now.tv_nsec;
}

timespec to_timespec(int64_t ns)
{
    timespec t;
    t.tv_sec = static_cast<time_t>(ns / nanoseconds_per_second);
    t.tv_nsec = static_cast<long>(ns % nanoseconds_per_second);
    return t;
}

} // namespace ambx::frames
