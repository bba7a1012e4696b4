/*
 * Assembles each sender's frame in one of a fixed set of slots. accept finds or claims the slot,
 * copies the packet's bytes into the strip and works out new colours only when the frame is to be
 * shown. Until then shown keeps giving the colours of the last frame.
 */
#include "tools/ambx-bridge/ddp/ddp_frames.h"

#include "frames/clock.h"

#include <algorithm>
#include <cstring>

namespace ambx::bridge {
namespace {

bool same_peer(const sockaddr_in &a, const sockaddr_in &b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

DdpFrames::Slot *DdpFrames::slot_of(const sockaddr_in &peer)
{
    Slot *free = nullptr;
    for (Slot &slot : slots_) {
        if (slot.used && same_peer(slot.sender.peer, peer)) return &slot;
        if (!slot.used && free == nullptr) free = &slot;
    }
    // A full table refuses the newcomer; a live sender is never pushed out.
    if (free == nullptr) return nullptr;
    free->used = true;
    free->sender = DdpSender{};
    free->sender.peer = peer;
    return free;
}

DdpOutcome DdpFrames::accept(const sockaddr_in &peer, const DdpPixels &pixels, int64_t now_ns)
{
    Slot *slot = slot_of(peer);
    if (slot == nullptr) return DdpOutcome::no_room;
    DdpSender &sender = slot->sender;
    LedStrip &strip = sender.strip;
    // Nothing is checked here: the offset and length must already lie within ddp_frame_bytes, as
    // read_ddp_packet ensures.
    memcpy(strip.bytes.data() + pixels.offset, pixels.data.data(), pixels.data.size());
    strip.count = std::max(strip.count, (pixels.offset + pixels.data.size()) / 3);
    sender.last_seen_ns = now_ns;
    // Once set, this holds until the slot is claimed anew, so one push ends the showing of every
    // packet.
    sender.pushes = sender.pushes || pixels.push;
    if (sender.pushes && !pixels.push) return DdpOutcome::held;
    if (!sender.shown) sender.shown_since_ns = now_ns;
    sender.shown = true;
    sender.colours = colours_of_strip(strip, groups_);
    return DdpOutcome::shown;
}

// The limit itself counts as silent, so a wake-up at exactly next_loss_ns frees the slot.
void DdpFrames::forget_silent(int64_t now_ns)
{
    for (Slot &slot : slots_)
        if (slot.used && now_ns - slot.sender.last_seen_ns >= udp_raw_silence_ns) slot.used = false;
}

int64_t DdpFrames::next_loss_ns() const
{
    int64_t next = frames::never;
    for (const Slot &slot : slots_)
        if (slot.used) next = std::min(next, slot.sender.last_seen_ns + udp_raw_silence_ns);
    return next;
}

const DdpSender *DdpFrames::shown(int slot) const
{
    const Slot &held = slots_[static_cast<size_t>(slot)];
    return held.used && held.sender.shown ? &held.sender : nullptr;
}

} // namespace ambx::bridge
