// The Art-Net senders of one port address, kept as E1.31's senders of a
// universe are: each by its address and port, with its last sequence number
// and its latest levels, gone after E1.31's silence. Art-Net has no priority,
// so each sender counts as an E1.31 sender of the default priority; a node
// that told its short name in an ArtPollReply is known by it. Pure: the
// times come from the caller.
#pragma once

#include "tools/ambx-bridge/artnet/artnet_packet.h"
#include "tools/ambx-bridge/e131_sources.h"

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ambx::bridge {

class ArtnetSenders {
  public:
    ArtnetSenders(uint16_t port_address, int first_channel)
        : sources_(port_address, first_channel), port_address_(port_address)
    {
    }

    E131Outcome accept_dmx(const ArtDmx &dmx, const sockaddr_in &sender, int64_t now_ns);
    // The short name of an ArtPollReply from `node`: its later ArtDmx go by it.
    void learn_name(in_addr node, std::span<const uint8_t> short_name);

    void forget_silent(int64_t now_ns) { sources_.forget_silent(now_ns); }
    int64_t next_loss_ns() const { return sources_.next_loss_ns(); }
    // The latest that went live holds until it stops; null with none.
    const E131Source *winner() const { return sources_.winner(); }
    bool offer_winner(Offer &offer) const { return sources_.offer_winner(offer); }
    // The winner by its name where known, else by its address.
    void describe_winner(char *text, size_t size) const;

  private:
    struct Name {
        in_addr node{};
        // NUL padded to the length an E1.31 name is read from
        std::array<uint8_t, e131_name_size> text{};
    };
    int name_slot(in_addr node) const; // -1 when unknown

    E131Sources sources_;
    uint16_t port_address_;
    // Names of a few nodes; past them the one learnt longest ago makes room.
    std::array<Name, E131Sources::most_sources> names_{};
    size_t next_name_ = 0;
};

} // namespace ambx::bridge
