#pragma once

#include "testing/report_log/report_log.h"

#include <chrono>

namespace ambx::bench {

// Waits until `log` holds at least `count` records; false past `bound`.
bool wait_for_records(const ambx_bench_log *log, uint32_t count,
                      std::chrono::milliseconds bound = std::chrono::milliseconds{2000});

} // namespace ambx::bench
