/*
 * Hands ArtDmx to the E1.31 source table by dressing each one as an E131Packet, and leaves the
 * choice of the winner to that table. The sender's address and port travel in the packet's cid and
 * are unpacked again to describe the winner. Names from poll replies are kept apart, by address
 * alone, and looked up for each ArtDmx as it is accepted.
 */
#include "tools/ambx-bridge/artnet/artnet_senders.h"

#include "tools/ambx-bridge/sockets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

// A sender's E1.31 identity: its address and port, the rest zero.
std::array<uint8_t, 16> identity(const sockaddr_in &sender)
{
    std::array<uint8_t, 16> cid{};
    memcpy(cid.data(), &sender.sin_addr, sizeof sender.sin_addr);
    memcpy(cid.data() + sizeof sender.sin_addr, &sender.sin_port, sizeof sender.sin_port);
    return cid;
}

sockaddr_in sender_of(const std::array<uint8_t, 16> &cid)
{
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    memcpy(&sender.sin_addr, cid.data(), sizeof sender.sin_addr);
    memcpy(&sender.sin_port, cid.data() + sizeof sender.sin_addr, sizeof sender.sin_port);
    return sender;
}

} // namespace

E131Outcome ArtnetSenders::accept_dmx(const ArtDmx &dmx, const sockaddr_in &sender, int64_t now_ns)
{
    static constexpr std::array<uint8_t, e131_name_size> no_name{};
    const int name = name_slot(sender.sin_addr);
    E131Packet packet;
    packet.cid = identity(sender);
    packet.name = name >= 0 ? std::span<const uint8_t>(names_[name].text) : no_name;
    packet.priority = e131_default_priority;
    packet.sequence = dmx.sequence;
    packet.sequenced = dmx.sequence != 0;
    packet.universe = dmx.port_address;
    packet.slots = dmx.levels;
    return sources_.accept_packet(packet, now_ns);
}

void ArtnetSenders::learn_name(in_addr node, std::span<const uint8_t> short_name)
{
    int slot = name_slot(node);
    // A known node keeps its slot, so repeated replies push no other name out; next_name_ moves on
    // only for a new one.
    if (slot < 0) {
        slot = static_cast<int>(next_name_);
        next_name_ = (next_name_ + 1) % names_.size();
    }
    Name &name = names_[slot];
    name = Name{node};
    memcpy(name.text.data(), short_name.data(), std::min(short_name.size(), name.text.size()));
}

void ArtnetSenders::describe_winner(char *text, size_t size) const
{
    const E131Source *source = winner();
    if (source == nullptr) return;
    char peer[32];
    name_peer(sender_of(source->cid), peer, sizeof peer);
    if (source->name[0] != '\0')
        snprintf(text, size, "Art-Net node \"%s\" at %s, universe %u", source->name, peer,
                 port_address_);
    else
        snprintf(text, size, "Art-Net from %s, universe %u", peer, port_address_);
}

int ArtnetSenders::name_slot(in_addr node) const
{
    // An empty text marks an unused slot, which would otherwise match the address 0.0.0.0.
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i].text[0] != 0 && names_[i].node.s_addr == node.s_addr)
            return static_cast<int>(i);
    return -1;
}

} // namespace ambx::bridge
