#include "daemon/reconnect.h"

#include "handoff/handoff.h"
#include "daemon/pipe_loop.h"
#include "daemon/settings.h"
#include "daemon/stop_signals.h"
#include "driver/ambx.h"

#include <pthread.h>

#include <cstdio>

namespace {

constexpr time_t attempt_interval_seconds = 1;

pthread_t watch_thread;
bool watch_started = false;
bool watch_stop = false; // under fader_lock

// A fresh scan: the controller that comes back is a new device on the bus.
bool open_again()
{
    ambx_init();
    return ambx_open(active_controller) == AMBX_OK;
}

// Under fader_lock, while the controller is lost: nobody else sends.
void look_for_the_controller(bool &closed)
{
    if (!closed) {
        puts("Controller lost, looking for it once a second");
        ambx_close(active_controller);
        closed = true;
    }
    if (!open_again()) return;
    puts("Controller found again");
    closed = false;
    controller_lost = false;
    ++controller_returns;
    if (!fader_switch) show_latest_frame_again();
}

void *watch(void *)
{
    pthread_mutex_lock(&fader_lock);
    bool closed = false;
    while (!watch_stop) {
        if (controller_lost) look_for_the_controller(closed);
        timespec next = handoff_now();
        next.tv_sec += attempt_interval_seconds;
        // Woken early by a loss or by the stop; every wait is bounded.
        pthread_cond_timedwait(&reconnect_cond, &fader_lock, &next);
    }
    pthread_mutex_unlock(&fader_lock);
    return nullptr;
}

} // namespace

int start_reconnect_watch()
{
    watch_stop = false;
    // Born with the stop signals blocked: they belong to the main thread.
    const sigset_t stop_signals = stop_signal_set();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
    const int result = pthread_create(&watch_thread, nullptr, watch, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    watch_started = result == 0;
    return result;
}

void stop_reconnect_watch()
{
    if (!watch_started) return;
    pthread_mutex_lock(&fader_lock);
    watch_stop = true;
    pthread_cond_signal(&reconnect_cond);
    pthread_mutex_unlock(&fader_lock);
    pthread_join(watch_thread, nullptr);
    watch_started = false;
}
