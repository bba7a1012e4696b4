/*
 * Polls the record count every 50 microseconds against a steady-clock deadline, so a reader that
 * stops logging costs the caller `bound`, not a hang.
 */
#include "bench/harness/log_wait.h"

#include "bench/harness/child.h"

namespace ambx::bench {

bool wait_for_records(const ambx_bench_log *log, uint32_t count, std::chrono::milliseconds bound)
{
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (ambx_bench_log_count(log) < count) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        sleep_for(std::chrono::microseconds{50});
    }
    return true;
}

} // namespace ambx::bench
