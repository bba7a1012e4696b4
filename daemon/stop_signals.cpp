#include "daemon/stop_signals.h"

#include "signals/stop_flag.h"

#include <unistd.h>

namespace {

ambx::signals::StopFlag stop_flag;
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// A stop that lands between the loop's check and its open would leave the
// open waiting for a writer: the alarm interrupts it a moment later.
constexpr unsigned stop_retry_seconds = 1;

void record_stop(int signal)
{
    stop_flag.record(signal);
    alarm(stop_retry_seconds);
}

void interrupt_only(int) {}

void install(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

} // namespace

void install_stop_signals()
{
    for (int signal : stop_signals) install(signal, record_stop);
    install(SIGALRM, interrupt_only);
}

void cancel_stop_retry() { alarm(0); }

bool stop_requested() { return stop_flag.requested(); }

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : stop_signals) sigaddset(&set, signal);
    sigaddset(&set, SIGALRM);
    return set;
}
