/*
 * Compares the newest colours with the last written ones to tell when the next write is due.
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
    // Earlier than any clock reading, so the first colours go out at once.
    if (!ever_written_) return INT64_MIN;
    // Colours changed and changed back between writes count as unchanged.
    if (latest_ != written_) return written_ns_ + shortest_gap_ns;
    return written_ns_ + keep_alive_ns;
}

const protocol::Colours &OutputPacing::mark_written(int64_t now_ns)
{
    mark_written(latest_, now_ns);
    return written_;
}

void OutputPacing::mark_written(const protocol::Colours &colours, int64_t written_ns)
{
    // Leaves latest_ alone, so colours set meanwhile stay due.
    written_ = colours;
    written_ns_ = written_ns;
    ever_written_ = true;
}

} // namespace ambx::frames
