// The DDP senders at once, each with the frame it assembles from its
// packets by offset, told apart by address and port. A sender shows its
// frame on push; one that has never sent a push shows it on every packet,
// as senders of a frame that fits one packet may leave push out. Pure: the
// times come from the caller.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-bridge/ddp/ddp_packet.h"
#include "tools/ambx-bridge/raw_leds.h"

#include <netinet/in.h>

#include <array>
#include <cstdint>

namespace ambx::bridge {

struct DdpSender {
    sockaddr_in peer{};
    // Its LEDs as its packets have set them, as long as the furthest LED
    // any of them reached: the groups then hold still while a frame comes
    // in parts.
    LedStrip strip;
    bool pushes = false;
    bool shown = false; // has a frame to offer
    int64_t shown_since_ns = 0;
    int64_t last_seen_ns = 0;
    protocol::Colours colours{};
};

enum class DdpOutcome {
    shown,
    held,    // kept until the push that shows it
    no_room, // more senders at once than are kept
};

class DdpFrames {
  public:
    // A few programs at once are many for five lights.
    static constexpr int most_senders = 4;

    explicit DdpFrames(const LedGroups &groups) : groups_(groups) {}

    DdpOutcome accept(const sockaddr_in &peer, const DdpPixels &pixels, int64_t now_ns);
    // Forgets a sender silent for raw UDP's time.
    void forget_silent(int64_t now_ns);
    // When the next sender falls silent; frames::never with none.
    int64_t next_loss_ns() const;

    // Null for a slot without a sender, or whose sender has shown nothing yet.
    const DdpSender *shown(int slot) const;

  private:
    struct Slot {
        bool used = false;
        DdpSender sender;
    };

    Slot *slot_of(const sockaddr_in &peer);

    LedGroups groups_;
    std::array<Slot, most_senders> slots_{};
};

} // namespace ambx::bridge
