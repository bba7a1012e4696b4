// The colours set through the HTTP API: a mood colour with its priority,
// for a while or until released, and the off, black at priority 1, which
// holds until released whatever else sends. Either may fade in from what the
// lights showed (`before`, the colours before the colour stage). The HTTP
// input offers them.
#pragma once

#include "tools/ambx-bridge/http_requests.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/light_motion.h"

#include <optional>

namespace ambx::bridge {

constexpr int off_priority = 1;

class HttpColours {
  public:
    void set_mood(const MoodRequest &mood, const protocol::Colours &before, int64_t now_ns);
    void set_off(const protocol::Colours &before, int64_t now_ns, int64_t transition_ns);
    // Both the mood colour and the off.
    void release();
    // The mood colour that holds, for a scene to keep.
    std::optional<MoodRequest> mood() const;

    // As Input's.
    void advance(int64_t now_ns);
    int64_t next_change_ns() const;
    bool offer(int slot, Offer &offer) const;
    void describe(int slot, char *text, size_t size) const;

    enum Slot { mood_slot, off_slot, slot_count };

  private:
    struct Held {
        bool live = false;
        Offer offer;
        int64_t until_ns = frames::never;
        LightMotion motion;
    };

    Held held_[slot_count];
    int64_t now_ns_ = 0;
};

} // namespace ambx::bridge
