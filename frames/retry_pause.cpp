#include "frames/retry_pause.h"

namespace ambx::frames {

// Doubles from the first pause; counted up to the longest pause rather than
// shifted, so that any number of failures stays within range.
int64_t retry_pause_ns(int failures)
{
    if (failures <= 0) return 0;
    int64_t pause = first_retry_pause_ns;
    for (int i = 1; i < failures && pause < longest_retry_pause_ns; ++i) pause *= 2;
    return pause < longest_retry_pause_ns ? pause : longest_retry_pause_ns;
}

} // namespace ambx::frames
