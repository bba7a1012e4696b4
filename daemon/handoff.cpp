/*
 * Holds the state threads share under fader_lock and times waits by the monotonic clock, so
 * setting the wall clock moves no deadline.
 */
#include "daemon/handoff.h"

pthread_mutex_t fader_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t fader_cond = PTHREAD_COND_INITIALIZER;
timespec fader_deadline = {0, 0};
uint32_t fader_targets[target_slot_count] = {};
uint32_t fader_generation = 0;

namespace {

constexpr clockid_t handoff_clock = CLOCK_MONOTONIC;

bool reached(const timespec &now, const timespec &deadline)
{
    return now.tv_sec > deadline.tv_sec ||
           (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

} // namespace

void handoff_init()
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, handoff_clock);
    // The static initializer leaves the realtime clock in use, so the variable is rebuilt, before
    // any thread waits on it.
    pthread_cond_destroy(&fader_cond);
    pthread_cond_init(&fader_cond, &attributes);
    pthread_condattr_destroy(&attributes);
}

timespec handoff_now()
{
    timespec now;
    clock_gettime(handoff_clock, &now);
    return now;
}

void handoff_wait_until(const timespec &deadline)
{
    if (reached(handoff_now(), deadline)) return;
    // Needs fader_lock held; a signal or a spurious wake-up can end the wait before the deadline.
    pthread_cond_timedwait(&fader_cond, &fader_lock, &deadline);
}
