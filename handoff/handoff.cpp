/*
 * Holds the state that the pipe loop, the fader and the reconnect watch share, and the waits on
 * it. handoff_init comes first, because it puts both conditions on the clock that handoff_now
 * reads. A HandoffTurn then takes fader_lock, sleeps until the published deadline, lets hand_over
 * store targets, and unlocks on destruction.
 */
#include "handoff/handoff.h"

#include <cerrno>
#include <initializer_list>

pthread_mutex_t fader_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t fader_cond = PTHREAD_COND_INITIALIZER;
timespec fader_deadline = {0, 0};
uint32_t fader_targets[target_slot_count] = {};
uint32_t fader_generation = 0;
std::atomic<bool> fader_stop{false};
bool controller_lost = false;
uint32_t controller_returns = 0;
pthread_cond_t reconnect_cond = PTHREAD_COND_INITIALIZER;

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
    for (pthread_cond_t *cond : {&fader_cond, &reconnect_cond}) {
        // A condition takes its clock only at initialisation, and the static initialisers chose
        // the default one, so each is destroyed and made again.
        pthread_cond_destroy(cond);
        pthread_cond_init(cond, &attributes);
    }
    pthread_condattr_destroy(&attributes);
}

// Send results are negated errno values; other errors do not count as a lost controller.
bool controller_gone(int send_result) { return send_result == -ENODEV; }

void mark_controller_lost()
{
    controller_lost = true;
    pthread_cond_signal(&reconnect_cond);
}

timespec handoff_now()
{
    timespec now;
    clock_gettime(handoff_clock, &now);
    return now;
}

void handoff_wait_until(const timespec &deadline)
{
    // Nothing signals fader_cond, but a wait may still wake early.
    while (!reached(handoff_now(), deadline))
        if (pthread_cond_timedwait(&fader_cond, &fader_lock, &deadline) == ETIMEDOUT) return;
}

HandoffTurn::HandoffTurn()
{
    pthread_mutex_lock(&fader_lock);
    // A copy: the wait may look at its deadline while the lock is released,
    // and the fader rewrites fader_deadline every tick.
    deadline_ = fader_deadline;
    handoff_wait_until(deadline_);
}

HandoffTurn::~HandoffTurn() { pthread_mutex_unlock(&fader_lock); }

void HandoffTurn::hand_over(const uint32_t (&targets)[target_slot_count])
{
    for (int slot = 0; slot < target_slot_count; ++slot) fader_targets[slot] = targets[slot];
    // Advances even when the new targets equal the old ones.
    ++fader_generation;
}
