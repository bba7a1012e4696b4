// Instructions per idle tick, counted by callgrind: the same on a quiet
// machine and a busy one.
#pragma once

#include <string>
#include <vector>

namespace ambx::bench {

enum class CallgrindRun {
    until_stopped, // runs until SIGTERM, as the daemon does
    counted_ticks, // takes the number of ticks as its last argument and ends by itself
};

// Instructions executed inside the functions matching `toggle` per call of
// nice (one per tick). Two runs of different lengths are taken apart, so that
// what happens once (set-up, stop) drops out. 0 when callgrind is missing or
// counted no tick.
double idle_instructions_per_tick(const std::vector<std::string> &argv, const char *toggle,
                                  CallgrindRun how);

} // namespace ambx::bench
