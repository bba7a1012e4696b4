/*
 * Scans the slots once, ending at the first free one and otherwise keeping the best candidate to
 * replace, by rank and then by silence.
 */
#include "tools/ambx-bridge/newcomer_slot.h"

namespace ambx::bridge {
namespace {

// Lower goes first; -1 for a holder that ranks better than a newcomer.
int order_of_leaving(const SlotHolder &holder)
{
    if (holder.offers_colours) return -1;
    return holder.greeted ? 1 : 0;
}

} // namespace

int newcomer_slot(std::span<const SlotHolder> slots)
{
    int chosen = -1;
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
        if (!slots[i].taken) return i;
        const int order = order_of_leaving(slots[i]);
        if (order < 0) continue;
        if (chosen < 0) {
            chosen = i;
            continue;
        }
        const int best = order_of_leaving(slots[chosen]);
        // The smaller heard_ns is the longer silence; on equal times the strict comparison keeps
        // the lower slot.
        if (order < best || (order == best && slots[i].heard_ns < slots[chosen].heard_ns))
            chosen = i;
    }
    return chosen;
}

} // namespace ambx::bridge
