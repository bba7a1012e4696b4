#include "frames/interruption.h"

#include "frames/clock.h"
#include "signals/stop_flag.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>
#include <time.h>

#include <cstring>

namespace ambx::frames {
namespace {

constexpr int64_t rewake_ns = 10'000'000;

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

signals::StopFlag stops;
timer_t wakeup_timer;
bool wakeup_timer_created = false; // the zero id may name a timer of someone else's

bool set_wakeup(int flags, int64_t first_ns)
{
    if (!wakeup_timer_created) return false;
    itimerspec when = {};
    when.it_value = to_timespec(first_ns);
    when.it_interval = to_timespec(rewake_ns);
    return timer_settime(wakeup_timer, flags, &when, nullptr) == 0;
}

void on_wakeup(int) {}

// A stop that lands between a caller's look at the flag and its blocking
// call would go unseen until that call returns by itself: the repeating
// wake-up ends such a call within a few milliseconds.
void on_stop(int signal)
{
    stops.record(signal);
    set_wakeup(0, rewake_ns);
}

const char *signal_name(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGALRM: return "SIGALRM";
    }
    return "a signal";
}

// Without its handler a stop would kill the program before its black frame,
// and a wake-up would kill it outright: either is a failure to say.
Result<bool> handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // One stop handler at a time, so that each stop is counted.
    sigemptyset(&action.sa_mask);
    for (const int stop : stop_signals) sigaddset(&action.sa_mask, stop);
    action.sa_flags = 0; // no SA_RESTART: blocking calls must return EINTR
    if (sigaction(signal, &action, nullptr) == 0) return true;
    return {false, message_of("cannot catch %s: %s", signal_name(signal), strerror(errno))};
}

} // namespace

Result<bool> install_interruption()
{
    sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (timer_create(CLOCK_MONOTONIC, &event, &wakeup_timer) != 0)
        return {false, message_of("cannot set up its timer: %s", strerror(errno))};
    wakeup_timer_created = true;
    Result<bool> handled = handle(SIGALRM, on_wakeup);
    for (const int stop : stop_signals)
        if (handled.status) handled = handle(stop, on_stop);
    if (handled.status && signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        return {false, message_of("cannot ignore SIGPIPE: %s", strerror(errno))};
    return handled;
}

bool stop_requested() { return stops.requested(); }

int stop_signal() { return stops.signal(); }

int stops_received() { return stops.count(); }

bool arm_wakeup(int64_t deadline_ns) { return set_wakeup(TIMER_ABSTIME, deadline_ns); }

void disarm_wakeup()
{
    const itimerspec never = {};
    timer_settime(wakeup_timer, 0, &never, nullptr);
}

bool sleep_until(int64_t deadline_ns, int stops_before)
{
    const timespec deadline = to_timespec(deadline_ns);
    for (;;) {
        if (stops.count() > stops_before) return false;
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != EINTR)
            return true;
    }
}

void reraise_stop_signal()
{
    const int signal_number = stops.signal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    _exit(128 + signal_number); // not reached: the default action ends the process
}

} // namespace ambx::frames
