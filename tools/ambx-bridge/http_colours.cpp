/*
 * Holds two independent slots, the mood colour and the off, each with an offer and an end time.
 * Setting one replaces its earlier contents and leaves the other alone; advance() ends a slot
 * whose time has come, and next_change_ns() tells when that is next due.
 */
#include "tools/ambx-bridge/http_colours.h"

#include <algorithm>
#include <cstdio>

namespace ambx::bridge {

void HttpColours::set_mood(const MoodRequest &mood, int64_t now_ns)
{
    Held &held = held_[mood_slot];
    held.live = true;
    held.offer = {mood.colours, mood.priority, now_ns, now_ns};
    // A duration of zero or less means until released.
    held.until_ns = mood.duration_ns > 0 ? now_ns + mood.duration_ns : frames::never;
}

void HttpColours::set_off(int64_t now_ns)
{
    Held &held = held_[off_slot];
    held.live = true;
    held.offer = {protocol::Colours{}, off_priority, now_ns, now_ns, true};
    held.until_ns = frames::never;
}

void HttpColours::release()
{
    for (Held &held : held_) held.live = false;
}

void HttpColours::advance(int64_t now_ns)
{
    for (Held &held : held_)
        if (held.live && now_ns >= held.until_ns) held.live = false;
}

int64_t HttpColours::next_change_ns() const
{
    int64_t next = frames::never;
    for (const Held &held : held_)
        if (held.live) next = std::min(next, held.until_ns);
    return next;
}

bool HttpColours::offer(int slot, Offer &offer) const
{
    const Held &held = held_[slot];
    // The caller's offer is left untouched when the slot is not live.
    if (held.live) offer = held.offer;
    return held.live;
}

void HttpColours::describe(int slot, char *text, size_t size) const
{
    if (slot == off_slot)
        snprintf(text, size, "HTTP off");
    else
        snprintf(text, size, "HTTP mood colour, priority %d", held_[slot].offer.rank);
}

} // namespace ambx::bridge
