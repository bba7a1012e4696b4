/*
 * Folds packets into a fixed table of senders and picks one sender's colours to offer.
 * accept_packet filters a packet, matches it to a slot by its CID and stores its levels; winner
 * compares the used slots at every call, so no choice is stored. Silence is acted on only in
 * forget_silent, so the caller must run it by the time that next_loss_ns gives.
 */
#include "tools/ambx-bridge/e131_sources.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ambx::bridge {
namespace {

void copy_printable_name(const E131Packet &packet, char (&name)[e131_name_size + 1])
{
    // Stops after 64 bytes even without a NUL, and the array's 65th byte then takes the
    // terminator. Bytes from 0x80 up pass unchanged, so UTF-8 stays whole.
    size_t length = 0;
    for (; length < e131_name_size && packet.name[length] != 0; ++length) {
        const uint8_t c = packet.name[length];
        name[length] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    name[length] = '\0';
}

bool ranks_above(const E131Source &a, const E131Source &b)
{
    if (a.priority != b.priority) return a.priority > b.priority;
    // At equal priority, a sender first seen at 5 s beats one first seen at 3 s.
    return a.first_seen_ns > b.first_seen_ns;
}

} // namespace

E131Outcome E131Sources::accept_packet(const E131Packet &packet, int64_t now_ns)
{
    // Packets turned away by these three tests touch no slot, so they do not put off a sender's
    // loss.
    if (packet.universe != universe_) return E131Outcome::other_universe;
    if (packet.preview) return E131Outcome::preview;
    if (packet.start_code != 0) return E131Outcome::other_data;

    Slot *slot = find(packet.cid);
    // Runs before the end-of-stream test, so a late terminated packet cannot remove a live sender.
    // After 10, number 5 gives -5 and is late; after 250, number 2 wraps to +8 and is taken.
    if (slot != nullptr && packet.sequenced &&
        e131_sequence_is_late(slot->source.sequence, packet.sequence))
        return E131Outcome::late;
    if (packet.terminated) {
        if (slot != nullptr) slot->used = false;
        return E131Outcome::terminated;
    }
    if (slot == nullptr) {
        slot = free_slot();
        if (slot == nullptr) return E131Outcome::no_room;
        *slot = Slot{true, E131Source{packet.cid}};
        // Set only when the slot opens, which keeps the order among equal priorities steady while
        // packets arrive.
        slot->source.first_seen_ns = now_ns;
    }
    E131Source &source = slot->source;
    copy_printable_name(packet, source.name);
    source.priority = packet.priority;
    source.sequence = packet.sequence;
    source.last_seen_ns = now_ns;
    copy_levels(source, packet);
    return E131Outcome::taken;
}

void E131Sources::forget_silent(int64_t now_ns)
{
    for (Slot &slot : slots_)
        if (slot.used && now_ns - slot.source.last_seen_ns >= e131_source_loss_ns)
            slot.used = false;
}

int64_t E131Sources::next_loss_ns() const
{
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const Slot &slot : slots_)
        if (slot.used) next = std::min(next, slot.source.last_seen_ns + e131_source_loss_ns);
    return next;
}

const E131Source *E131Sources::winner() const
{
    const E131Source *best = nullptr;
    for (const Slot &slot : slots_)
        if (slot.used && (best == nullptr || ranks_above(slot.source, *best))) best = &slot.source;
    return best;
}

E131Sources::Slot *E131Sources::find(const std::array<uint8_t, 16> &cid)
{
    for (Slot &slot : slots_)
        if (slot.used && slot.source.cid == cid) return &slot;
    return nullptr;
}

E131Sources::Slot *E131Sources::free_slot()
{
    for (Slot &slot : slots_)
        if (!slot.used) return &slot;
    return nullptr;
}

// A sender may send fewer slots than a whole universe: the channels it leaves
// out are at zero.
void E131Sources::copy_levels(E131Source &source, const E131Packet &packet) const
{
    uint8_t levels[3 * protocol::triplet_count] = {};
    const size_t first = static_cast<size_t>(first_slot_);
    if (packet.slots.size() > first) {
        // With first_slot_ at 10 and 20 slots sent, count is 10: three whole triplets and the red
        // of a fourth are copied, and the rest stay zero.
        const size_t count = std::min(sizeof levels, packet.slots.size() - first);
        memcpy(levels, packet.slots.data() + first, count);
    }
    for (int i = 0; i < protocol::triplet_count; ++i)
        source.colours[i] = {levels[3 * i], levels[3 * i + 1], levels[3 * i + 2]};
}

bool E131Sources::offer_winner(Offer &offer) const
{
    const E131Source *source = winner();
    if (source == nullptr) return false;
    offer.colours = source->colours;
    offer.rank = e131_rank(source->priority);
    offer.live_since_ns = source->first_seen_ns;
    offer.last_input_ns = source->last_seen_ns;
    return true;
}

} // namespace ambx::bridge
