/*
 * Stamps colours with a due time and releases them oldest first.
 */
#include "tools/ambx-grab/delay_line.h"

namespace ambx::grab {

void DelayLine::push(const protocol::Colours &colours, int64_t now_ns)
{
    // One slot stays free so that full differs from empty; capacity 2 gives 3 slots.
    if (next(end_) == first_) first_ = next(first_);
    ring_[end_] = {now_ns + delay_ns_, colours};
    end_ = next(end_);
}

int64_t DelayLine::due_ns() const { return empty() ? frames::never : ring_[first_].due_ns; }

bool DelayLine::pop_due(int64_t now_ns, protocol::Colours &colours)
{
    if (empty() || ring_[first_].due_ns > now_ns) return false;
    colours = ring_[first_].colours;
    first_ = next(first_);
    return true;
}

} // namespace ambx::grab
