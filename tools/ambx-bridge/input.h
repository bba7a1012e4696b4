// What every input of the bridge (E1.31, raw UDP, the light server) shows the
// chooser: zero or more offers of five colours, each with a rank and the time
// it went live. An input never writes the pipe; it only says what it would show.
#pragma once

#include "frames/clock.h"
#include "protocol/pipe_protocol.h"

#include <cstddef>
#include <cstdint>

namespace ambx::bridge {

// What a person chooses by hand, a mood colour or an effect, ranks above the
// protocols' defaults (a rank of 100): it wins over a desk or a screen until
// released.
constexpr int mood_default_priority = 50;

struct Offer {
    protocol::Colours colours{};
    // Lower wins, on the light server's scale: a client's priority number as
    // it stands, an E1.31 priority p as 200 - p, so that the default of each
    // protocol (100) meets raw UDP's fixed rank as an equal.
    int rank = 0;
    // Among equal ranks the offer that went live last wins.
    int64_t live_since_ns = 0;
    // When the sender last said anything, for the age that the state shows.
    int64_t last_input_ns = 0;
    // An off: black past the colour stage, whose minimum level would keep
    // the lights glowing.
    bool dark = false;
};

class Input {
  public:
    virtual ~Input() = default;

    // Drops what has fallen silent by `now_ns`, and does what was due by then.
    virtual void advance(int64_t now_ns) = 0;
    // When an offer ends or work is due by time alone; frames::never when none.
    virtual int64_t next_change_ns() const = 0;

    // Offers are numbered from 0 to offer_slots() - 1; a slot may be empty.
    virtual int offer_slots() const = 0;
    virtual bool offer(int slot, Offer &offer) const = 0;
    // Says which sender the slot's offer comes from, for -v.
    virtual void describe(int slot, char *text, size_t size) const = 0;
    // The protocol, as the state names it: "e131", "udp-raw", "mqtt", ...
    virtual const char *kind() const = 0;
};

} // namespace ambx::bridge
