// The state the pipe loop hands to the fader thread, in a library of its own
// that the daemon and the fader both link. Every read and write of
// fader_deadline, fader_targets and fader_generation happens under fader_lock.
#pragma once

#include "protocol/pipe_protocol.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>

// One slot per light.
constexpr int target_slot_count = ambx::protocol::light_count;

extern pthread_mutex_t fader_lock;
// Never signalled: both threads only wait on it until a deadline. Its clock is
// CLOCK_MONOTONIC, so a step of the wall clock never stalls a wait.
extern pthread_cond_t fader_cond;
extern timespec fader_deadline; // end of the fader's current tick; zero until its first
extern uint32_t fader_targets[target_slot_count];
extern uint32_t fader_generation;
// Asks the fader thread to end; read once per tick, without the lock.
extern std::atomic<bool> fader_stop;

// With -r: set by the thread whose colour send found the controller gone,
// cleared by the reconnect watch once it has opened a controller again, which
// then advances controller_returns. Both under fader_lock.
extern bool controller_lost;
extern uint32_t controller_returns;

// Whether a colour send's result says that the controller has gone away.
bool controller_gone(int send_result);

// Marks the controller lost and wakes the reconnect watch; with fader_lock held.
void mark_controller_lost();

// What the reconnect watch waits on, with fader_lock, between its attempts.
extern pthread_cond_t reconnect_cond;

// Sets the clock of fader_cond and reconnect_cond; runs once, before any
// thread waits on them.
void handoff_init();

// The time on the clock that fader_cond waits on.
timespec handoff_now();

// Waits on fader_cond, with fader_lock held, until `deadline` has passed. A
// deadline already past returns at once without a system call: in direct mode
// every pass waits on a zero deadline.
void handoff_wait_until(const timespec &deadline);

// The main thread's turn of a hand-off, for as long as the object lives: it
// takes fader_lock and waits until the end of the fader's current tick, as the
// fader published it, so that frames reach the fader at most one per tick;
// what the turn stores follows, and the lock is released at its end. Direct
// mode takes the same turn, which then never waits.
class HandoffTurn {
  public:
    HandoffTurn();
    ~HandoffTurn();
    HandoffTurn(const HandoffTurn &) = delete;
    HandoffTurn &operator=(const HandoffTurn &) = delete;

    // The fader's new targets, by target slot; advances fader_generation.
    void hand_over(const uint32_t (&targets)[target_slot_count]);

    // The deadline this turn waited for.
    const timespec &waited_until() const { return deadline_; }

  private:
    timespec deadline_;
};
