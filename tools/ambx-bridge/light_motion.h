// What a light's offer shows over time beside the colour it holds: a fade
// from the colour it showed to the one it holds now (Home Assistant's
// transition), and a flash that blinks and then gives the lights back. Pure:
// the caller hands in the time.
#pragma once

#include "frames/clock.h"
#include "protocol/pipe_protocol.h"

#include <cstdint>
#include <optional>

namespace ambx::bridge {

class LightMotion {
  public:
    static constexpr int64_t blink_ns = 500'000'000; // half a blink: on, then off

    // The held colours changed at `now_ns`; `before` is what was shown then.
    void fade(const protocol::Colours &before, int64_t now_ns, int64_t duration_ns);
    void flash(const protocol::Colours &colours, int64_t now_ns, int64_t duration_ns);

    // The colours to show at `now_ns` on the way to `held`, or `held`.
    protocol::Colours shown(const protocol::Colours &held, int64_t now_ns) const;
    bool fading(int64_t now_ns) const { return now_ns < fade_end_ns_; }
    bool flashing(int64_t now_ns) const { return now_ns < flash_end_ns_; }
    // Each frame while it moves; frames::never while it holds still.
    int64_t next_change_ns(int64_t now_ns) const;

  private:
    protocol::Colours from_{};
    int64_t fade_start_ns_ = 0;
    int64_t fade_end_ns_ = 0;
    protocol::Colours flash_colours_{};
    int64_t flash_start_ns_ = 0;
    int64_t flash_end_ns_ = 0;
};

} // namespace ambx::bridge
