/*
 * Grants turns one period apart, measuring each from the last recorded turn.
 */
#include "frames/pacer.h"

#include "frames/clock.h"
#include "frames/interruption.h"

namespace ambx::frames {

bool Pacer::wait_turn()
{
    if (stop_requested()) return false;
    const int64_t now = monotonic_ns();
    if (first_turn_ns_ < 0) {
        first_turn_ns_ = turn_ns_ = now;
        return true;
    }
    const int64_t due = turn_ns_ + period_ns_;
    if (now >= due) {
        turn_ns_ = now;
        return true;
    }
    if (!sleep_until(due)) return false;
    // Recording the due time, not the actual wake-up, keeps small oversleeps from adding up.
    turn_ns_ = due;
    return true;
}

} // namespace ambx::frames
