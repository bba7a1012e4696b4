#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace ambx::bench {

// The value below which `fraction` of the values lie (nearest rank); 0 when empty.
double percentile(std::vector<double> values, double fraction);

inline double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

double mean(const std::vector<double> &values);

// Nanoseconds of CPU time the calling thread has used.
int64_t thread_cpu_ns();

} // namespace ambx::bench
