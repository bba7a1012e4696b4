#include "fader/fade.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

uint32_t now_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Unsigned from the start, so that a 32-bit time_t cannot overflow the product.
    return static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
}

int fade_init(fade_state *fade, uint32_t count)
{
    fade->start_ms = 0;
    fade->end_ms = 0;
    fade->count = count;
    // One byte more than needed, so that a record of no channels still owns a block.
    auto *block = static_cast<uint8_t *>(calloc(3 * size_t{count} + 1, 1));
    fade->current = block;
    fade->target = block == nullptr ? nullptr : block + count;
    fade->origin = block == nullptr ? nullptr : block + 2 * count;
    return block == nullptr ? -1 : 0;
}

void fade_free(fade_state *fade) { free(fade->current); }

void fade_start(fade_state *fade, uint32_t start_ms, uint32_t end_ms)
{
    fade->start_ms = start_ms;
    fade->end_ms = end_ms;
    memcpy(fade->origin, fade->current, fade->count);
}

void fade_update(fade_state *fade, uint32_t t)
{
    // Both measured from the start, so a fade that runs across the wrap of the
    // millisecond counter is complete at its end and not a moment earlier or later.
    const uint32_t elapsed = t - fade->start_ms;
    const uint32_t span = fade->end_ms - fade->start_ms;
    if (elapsed >= span) {
        memcpy(fade->current, fade->target, fade->count);
        return;
    }
    // In 64 bits: 255 times a span above 16,843,009 ms (4.7 hours, well within
    // what -f accepts) no longer fits 32.
    for (uint32_t i = 0; i < fade->count; ++i)
        fade->current[i] = static_cast<uint8_t>(
            (uint64_t{fade->origin[i]} * (span - elapsed) + uint64_t{fade->target[i]} * elapsed) /
            span);
}
