/*
 * Gathers what the inputs offer and what the lights show into one HubState, and tells the
 * listeners when it differs from the last one. Each round fills the scratch state, compares it
 * with the current one and swaps the two, so that the strings and vectors of the older state are
 * used again. Listeners are called after the swap and so find the new state in state().
 */
#include "tools/ambx-bridge/state_publisher.h"

#include <algorithm>

namespace ambx::bridge {

const SenderView *HubState::shown() const
{
    const auto found = std::find_if(senders.begin(), senders.end(),
                                    [](const SenderView &sender) { return sender.shown; });
    return found != senders.end() ? &*found : nullptr;
}

bool HubState::same_but_ages(const HubState &other) const
{
    // The four-iterator std::equal also compares the lengths, so a sender that came or went counts
    // as a change.
    return lights == other.lights && settings == other.settings && reader == other.reader &&
           std::equal(senders.begin(), senders.end(), other.senders.begin(), other.senders.end(),
                      [](const SenderView &a, const SenderView &b) { return a.same_but_age(b); });
}

// Runs after every round, at a desk's packet rate: nothing is built while
// nobody listens, and the views are rebuilt in place, so that a round that
// changes nothing allocates nothing.
void StatePublisher::publish(std::span<Input *const> inputs, const Choice &shown,
                             const protocol::Colours &lights, std::optional<bool> reader)
{
    if (listeners_.empty()) return;
    HubState &next = scratch_;
    next.lights = lights;
    next.reader = reader;
    next.offered = shown.input != nullptr ? shown.offer.colours : protocol::Colours{};
    next.settings = settings_;
    size_t count = 0;
    for (const Input *input : inputs) {
        for (int slot = 0; slot < input->offer_slots(); ++slot) {
            Offer offer;
            if (!input->offer(slot, offer)) continue;
            // Views left from an earlier state are overwritten in place; a new one is made only
            // when this round has more senders than that state had room for.
            if (count == next.senders.size()) next.senders.emplace_back();
            SenderView &view = next.senders[count++];
            char name[160] = "";
            input->describe(slot, name, sizeof name);
            view.kind = input->kind();
            view.name = name;
            view.rank = offer.rank;
            view.colours = offer.colours;
            view.shown = shown.input == input && shown.slot == slot;
            // The later of the two times, so that a sender's age never reaches back before it
            // became live.
            view.last_input_ns = std::max(offer.live_since_ns, offer.last_input_ns);
        }
    }
    // Drops the views of an earlier state that this round did not fill.
    next.senders.resize(count);
    const bool changed = !next.same_but_ages(state_);
    // The swap comes after the comparison, which needs the old state, and before the early return,
    // so that the ages in state() move on even when no listener is called.
    std::swap(state_, scratch_);
    if (!changed) return;
    for (StateListener *listener : listeners_) listener->state_changed();
}

} // namespace ambx::bridge
