// Stack memory that no code under test has written yet holds whatever an
// earlier call left there, which is often zero and hides a read of it. Filling
// it with a chosen byte right before the call makes such a read show up.
// Uninstrumented, so that no sanitizer redzone keeps the top of the scribbled
// area unwritten.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambx::test {

[[gnu::noinline, gnu::no_sanitize_address]] inline void scribble_stack(uint8_t byte)
{
    volatile uint8_t scratch[16384];
    for (size_t i = 0; i < sizeof scratch; ++i) scratch[i] = byte;
}

} // namespace ambx::test
