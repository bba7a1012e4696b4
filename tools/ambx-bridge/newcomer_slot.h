// Which client a new light-server connection replaces when every slot is
// taken. A newcomer has said nothing yet, so its rank is unknown: it counts
// as the lowest, and takes the place of none that ranks better, which is
// every client whose colours are offered (the one shown among them). Of the
// others, those that never said hello go first (idle or hostile
// connections), then those that did; within each the one silent longest.
#pragma once

#include <cstdint>
#include <span>

namespace ambx::bridge {

struct SlotHolder {
    bool taken = false;
    bool greeted = false; // it said hello
    bool offers_colours = false;
    int64_t heard_ns = 0; // its last byte, or its connection
};

// The slot the newcomer takes (free, or to be freed), or -1: it is refused.
int newcomer_slot(std::span<const SlotHolder> slots);

} // namespace ambx::bridge
