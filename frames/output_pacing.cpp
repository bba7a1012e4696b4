/*
 * Derives the next write time from the newest colours, the last ones written and when that was.
 */
#include "frames/output_pacing.h"

namespace ambx::frames {

void OutputPacing::set_latest(const protocol::Colours &colours)
{
    latest_ = colours;
    live_ = true;
}

int64_t OutputPacing::due_ns() const
{
    if (!live_) return never;
    // The smallest time makes the first write due whatever the clock says.
    if (!ever_written_) return INT64_MIN;
    if (latest_ != written_) return written_ns_ + shortest_gap_ns;
    return written_ns_ + keep_alive_ns;
}

const protocol::Colours &OutputPacing::mark_written(int64_t now_ns)
{
    written_ = latest_;
    written_ns_ = now_ns;
    ever_written_ = true;
    return written_;
}

} // namespace ambx::frames
