// A running effect as a sender of its own kind: it offers the effect's
// colours at a rank its caller gives, so that a film or a desk that ranks
// better still wins and the effect shows again when they stop. It works
// only when the loop asks it: a frame's worth of colours at each advance
// while it runs, and no deadline at all while none runs.
#pragma once

#include "effects/effect.h"
#include "tools/ambx-bridge/input.h"

namespace ambx::bridge {

struct EffectRun {
    const effects::EffectKind *kind = nullptr;
    effects::EffectParameters parameters;
    int rank = mood_default_priority;
    int64_t duration_ns = 0; // 0: until released
};

class EffectInput final : public Input {
  public:
    void start(const EffectRun &run, int64_t now_ns);
    void release() { running_ = false; }
    bool running() const { return running_; }
    const EffectRun &run() const { return run_; }

    void advance(int64_t now_ns) override;
    int64_t next_change_ns() const override;
    int offer_slots() const override { return 1; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "effect"; }

  private:
    EffectRun run_;
    bool running_ = false;
    int64_t started_ns_ = 0;
    int64_t advanced_ns_ = 0;
    protocol::Colours colours_{};
};

} // namespace ambx::bridge
