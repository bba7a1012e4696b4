// The fader thread's ticks watched from outside: each tick publishes its
// deadline under fader_lock, and nothing announces a new one, so the watcher
// looks again every millisecond.
#pragma once

#include "handoff/handoff.h"

#include <chrono>
#include <ctime>

namespace ambx::test {

class TickWatcher {
  public:
    // Returns once the fader has published a tick deadline that no earlier
    // call saw; false when none came within `bound`.
    bool wait_for_a_new_tick(std::chrono::milliseconds bound)
    {
        const auto give_up = std::chrono::steady_clock::now() + bound;
        bool seen = true;
        pthread_mutex_lock(&fader_lock);
        while (same_time(fader_deadline, last_seen_)) {
            if (std::chrono::steady_clock::now() > give_up) {
                seen = false;
                break;
            }
            handoff_wait_until(a_millisecond_from_now());
        }
        last_seen_ = fader_deadline;
        pthread_mutex_unlock(&fader_lock);
        return seen;
    }

  private:
    static bool same_time(const timespec &a, const timespec &b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    static timespec a_millisecond_from_now()
    {
        timespec soon = handoff_now();
        soon.tv_nsec += 1'000'000;
        if (soon.tv_nsec >= 1'000'000'000) soon = {soon.tv_sec + 1, soon.tv_nsec - 1'000'000'000};
        return soon;
    }

    timespec last_seen_{};
};

} // namespace ambx::test
