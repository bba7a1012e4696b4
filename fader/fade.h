// A linear fade of byte channels over a span of milliseconds, in integer
// arithmetic only, and the millisecond clock that drives it.
#pragma once

#include <cstdint>

struct fade_state {
    uint32_t start_ms; // now_ms() time at which the fade began
    uint32_t end_ms;   // now_ms() time at which it reaches its target
    uint32_t count;    // channels in each of the three arrays
    uint8_t *current;  // values as of the last fade_update; the start of the one block
    uint8_t *target;   // values at the end of the fade; current + count
    uint8_t *origin;   // values at the start of the fade; current + 2 * count
};

// Milliseconds on the monotonic clock, wrapping modulo 2^32 (about 49.7 days).
// Not the time of day: a step of the wall clock must not stall or scramble a fade.
uint32_t now_ms();

// All channels and both times 0. Returns 0, or -1 when the block cannot be
// allocated; the record then holds no block and must not be used.
int fade_init(fade_state *fade, uint32_t count);
void fade_free(fade_state *fade);

// Begins a fade from the values in `current` towards those in `target`.
void fade_start(fade_state *fade, uint32_t start_ms, uint32_t end_ms);

// Sets `current` to the fade's values at time `t`.
void fade_update(fade_state *fade, uint32_t t);
