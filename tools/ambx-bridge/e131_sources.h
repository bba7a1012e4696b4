// The E1.31 senders of one universe as a receiver keeps them: each with its
// priority, its last sequence number and its latest levels, gone after 2.5 s
// of silence or at once when it says its stream ended. Pure: the times come
// from the caller.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-bridge/e131_packet.h"
#include "tools/ambx-bridge/input.h"

#include <array>
#include <cstdint>

namespace ambx::bridge {

constexpr int64_t e131_source_loss_ns = 2'500'000'000;
constexpr uint8_t e131_default_priority = 100;
// A priority (higher wins) as the chooser's rank (lower wins): the default
// meets the other protocols' default rank of 100 as an equal.
constexpr int e131_rank(uint8_t priority) { return 200 - priority; }
// 15 channels from the start channel: all of them must fit in one universe.
constexpr int e131_last_start_channel =
    static_cast<int>(e131_most_slots) - 3 * protocol::triplet_count + 1;

struct E131Source {
    std::array<uint8_t, 16> cid{};
    char name[e131_name_size + 1] = {}; // printable, for messages
    uint8_t priority = 0;
    uint8_t sequence = 0;
    int64_t first_seen_ns = 0;
    int64_t last_seen_ns = 0;
    protocol::Colours colours{};
};

enum class E131Outcome {
    taken,
    other_universe,
    preview,    // meant for a desk's preview screen, not for the lights
    other_data, // a start code other than levels
    late,       // out of order by the sequence rule
    terminated, // the source is gone
    no_room,    // more senders at once than we keep
};

class E131Sources {
  public:
    // A receiver for lights needs few senders; more at once is a fault or an attack.
    static constexpr int most_sources = 8;

    E131Sources(uint16_t universe, int first_channel)
        : universe_(universe), first_slot_(first_channel - 1)
    {
    }

    E131Outcome accept_packet(const E131Packet &packet, int64_t now_ns);
    void forget_silent(int64_t now_ns);
    // When the next source falls silent; INT64_MAX with none.
    int64_t next_loss_ns() const;

    // The highest priority wins; among equals the one that came last holds
    // until it stops. Null with none.
    const E131Source *winner() const;
    // The winner's colours as the chooser takes them; false with none.
    bool offer_winner(Offer &offer) const;

  private:
    struct Slot {
        bool used = false;
        E131Source source;
    };

    Slot *find(const std::array<uint8_t, 16> &cid);
    Slot *free_slot();
    void copy_levels(E131Source &source, const E131Packet &packet) const;

    uint16_t universe_;
    int first_slot_;
    std::array<Slot, most_sources> slots_{};
};

} // namespace ambx::bridge
