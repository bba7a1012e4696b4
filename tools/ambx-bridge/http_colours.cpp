/*
 * Holds a mood colour and an off in two separate slots and offers each as its own sender. Setting
 * one leaves the other as it was, so both can be live at once and their ranks decide between them;
 * release ends both. Fades and expiry are worked out from now_ns_, which the setters and advance
 * move.
 */
#include "tools/ambx-bridge/http_colours.h"

#include <algorithm>
#include <cstdio>

namespace ambx::bridge {

void HttpColours::set_mood(const MoodRequest &mood, const protocol::Colours &before, int64_t now_ns)
{
    Held &held = held_[mood_slot];
    held.live = true;
    held.offer = {mood.colours, mood.priority, now_ns, now_ns};
    // A duration of zero or less means no end: the mood then holds until it is released.
    held.until_ns = mood.duration_ns > 0 ? now_ns + mood.duration_ns : frames::never;
    held.motion.fade(before, now_ns, mood.transition_ns);
    // Lets an offer made before the next advance show the fade from its start, not from an older
    // time.
    now_ns_ = now_ns;
}

void HttpColours::set_off(const protocol::Colours &before, int64_t now_ns, int64_t transition_ns)
{
    Held &held = held_[off_slot];
    held.live = true;
    held.offer = {protocol::Colours{}, off_priority, now_ns, now_ns, true};
    held.until_ns = frames::never;
    held.motion.fade(before, now_ns, transition_ns);
    now_ns_ = now_ns;
}

void HttpColours::release()
{
    for (Held &held : held_) held.live = false;
}

std::optional<MoodRequest> HttpColours::mood() const
{
    const Held &held = held_[mood_slot];
    if (!held.live) return std::nullopt;
    // Only colours and priority are carried over; the duration and the transition keep
    // MoodRequest's defaults.
    MoodRequest mood;
    mood.colours = held.offer.colours;
    mood.priority = held.offer.rank;
    return mood;
}

void HttpColours::advance(int64_t now_ns)
{
    now_ns_ = now_ns;
    for (Held &held : held_)
        if (held.live && now_ns >= held.until_ns) held.live = false;
}

int64_t HttpColours::next_change_ns() const
{
    int64_t next = frames::never;
    // The earliest of each live slot's expiry and its next fade step, so neither is slept through.
    for (const Held &held : held_)
        if (held.live) next = std::min({next, held.until_ns, held.motion.next_change_ns(now_ns_)});
    return next;
}

bool HttpColours::offer(int slot, Offer &offer) const
{
    // The slot is used as an index unchecked: it must be below slot_count.
    const Held &held = held_[slot];
    if (!held.live) return false;
    offer = held.offer;
    offer.colours = held.motion.shown(held.offer.colours, now_ns_);
    // An off that fades goes dark past the colour stage only at its end.
    offer.dark = held.offer.dark && !held.motion.fading(now_ns_);
    return true;
}

void HttpColours::describe(int slot, char *text, size_t size) const
{
    if (slot == off_slot)
        snprintf(text, size, "HTTP off");
    else
        snprintf(text, size, "HTTP mood colour, priority %d", held_[slot].offer.rank);
}

} // namespace ambx::bridge
