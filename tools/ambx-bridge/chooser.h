// Picks the one offer that the lights show among every input's offers.
#pragma once

#include "tools/ambx-bridge/input.h"

#include <span>

namespace ambx::bridge {

struct Choice {
    const Input *input = nullptr; // null when no input offers anything
    int slot = -1;
    Offer offer;

    // The same sender as before: same input, slot and start.
    bool same_sender(const Choice &other) const
    {
        return input == other.input && slot == other.slot &&
               offer.live_since_ns == other.offer.live_since_ns;
    }
};

Choice choose(std::span<Input *const> inputs);

} // namespace ambx::bridge
