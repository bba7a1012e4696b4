#include "stop_signals.h"

namespace
{

volatile sig_atomic_t stop_signal = 0;
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

void record_stop(int signal)
{
    stop_signal = signal;
}

} // namespace

void install_stop_signals()
{
    struct sigaction action = {};
    action.sa_handler = record_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : stop_signals)
        sigaction(signal, &action, nullptr);
}

bool stop_requested()
{
    return stop_signal != 0;
}

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : stop_signals)
        sigaddset(&set, signal);
    return set;
}
