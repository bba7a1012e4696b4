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
    return lights == other.lights && settings == other.settings &&
           std::equal(senders.begin(), senders.end(), other.senders.begin(), other.senders.end(),
                      [](const SenderView &a, const SenderView &b) { return a.same_but_age(b); });
}

void StatePublisher::take(std::span<Input *const> inputs, const Choice &shown,
                          const frames::Colours &lights)
{
    HubState next;
    next.lights = lights;
    next.settings = settings_;
    for (const Input *input : inputs) {
        for (int slot = 0; slot < input->offer_slots(); ++slot) {
            Offer offer;
            if (!input->offer(slot, offer)) continue;
            char name[160] = "";
            input->describe(slot, name, sizeof name);
            next.senders.push_back({input->kind(), name, offer.rank,
                                    shown.input == input && shown.slot == slot,
                                    std::max(offer.live_since_ns, offer.last_input_ns)});
        }
    }
    const bool changed = !next.same_but_ages(state_);
    state_ = std::move(next);
    if (!changed) return;
    for (StateListener *listener : listeners_) listener->state_changed();
}

} // namespace ambx::bridge
