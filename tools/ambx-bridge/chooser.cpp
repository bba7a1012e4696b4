/*
 * Scans each slot of each input for the offer with the lowest rank; among equal ranks the sender
 * that went live last wins.
 */
#include "tools/ambx-bridge/chooser.h"

namespace ambx::bridge {
namespace {

bool beats(const Offer &a, const Offer &b)
{
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.live_since_ns > b.live_since_ns;
}

} // namespace

Choice choose(std::span<Input *const> inputs)
{
    Choice best;
    for (const Input *input : inputs) {
        for (int slot = 0; slot < input->offer_slots(); ++slot) {
            Offer offer;
            if (!input->offer(slot, offer)) continue;
            // On a full tie the earlier input or slot stays.
            if (best.input == nullptr || beats(offer, best.offer)) best = {input, slot, offer};
        }
    }
    return best;
}

} // namespace ambx::bridge
