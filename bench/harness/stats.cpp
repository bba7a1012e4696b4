/*
 * Plain arithmetic over measured samples, and the calling thread's CPU clock.
 */
#include "bench/harness/stats.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>

namespace ambx::bench {

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Ranks count from 1: half of 4 values is rank 2, the lower middle one, with no averaging. The
    // clamp lets a fraction of 0 give the smallest value.
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double mean(const std::vector<double> &values)
{
    if (values.empty()) return 0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

int64_t thread_cpu_ns()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

} // namespace ambx::bench
