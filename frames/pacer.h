// Spaces frames by a fixed period on the monotonic clock. A frame that comes
// late (a slow reader, a slow input) is not made up for by a burst: the
// schedule starts again from it.
#pragma once

#include <cstdint>

namespace ambx::frames {

class Pacer {
  public:
    explicit Pacer(int64_t period_ns) : period_ns_(period_ns) {}

    // Waits for the next frame's turn; false once a stop was requested.
    bool wait_turn();
    // From the first turn to the current one.
    int64_t elapsed_ns() const { return turn_ns_ - first_turn_ns_; }

  private:
    int64_t period_ns_;
    int64_t first_turn_ns_ = -1;
    int64_t turn_ns_ = 0;
};

} // namespace ambx::frames
