/*
 * Computes the running effect's colours from the time since its start, at start and at each
 * advance, and offers the latest result until the duration ends or the effect is released.
 */
#include "tools/ambx-bridge/effect_input.h"

#include <algorithm>
#include <cstdio>

namespace ambx::bridge {

void EffectInput::start(const EffectRun &run, int64_t now_ns)
{
    run_ = run;
    running_ = run.kind != nullptr;
    started_ns_ = now_ns;
    advanced_ns_ = now_ns;
    if (running_) colours_ = effects::effect_colours(*run_.kind, run_.parameters, 0);
}

void EffectInput::advance(int64_t now_ns)
{
    if (!running_) return;
    // The end itself counts as over, and no last frame is computed for it.
    if (run_.duration_ns > 0 && now_ns - started_ns_ >= run_.duration_ns) {
        running_ = false;
        return;
    }
    advanced_ns_ = now_ns;
    colours_ = effects::effect_colours(*run_.kind, run_.parameters, now_ns - started_ns_);
}

// No effect moves faster than ambxd takes frames.
int64_t EffectInput::next_change_ns() const
{
    if (!running_) return frames::never;
    const int64_t next_frame_ns = advanced_ns_ + protocol::reader_tick_ns;
    // An end that falls between two frames is the earlier deadline, so the loop wakes for it in
    // time.
    return run_.duration_ns > 0 ? std::min(next_frame_ns, started_ns_ + run_.duration_ns)
                                : next_frame_ns;
}

bool EffectInput::offer(int, Offer &offer) const
{
    if (!running_) return false;
    offer = {colours_, run_.rank, started_ns_, advanced_ns_};
    return true;
}

void EffectInput::describe(int, char *text, size_t size) const
{
    // The kind may be null when nothing runs, so its name is read only while running_ is set.
    snprintf(text, size, "effect %s, priority %d", running_ ? run_.kind->name : "(none)",
             run_.rank);
}

} // namespace ambx::bridge
