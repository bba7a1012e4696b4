// SIGINT, SIGTERM and SIGHUP end the daemon through its normal shutdown, so
// Ctrl-C or a service manager never leaves the lights on.
#pragma once

#include <signal.h>

// Installed without SA_RESTART: an open or read blocked on the pipe fails with
// EINTR, and the pipe loop ends as on a failed open.
void install_stop_signals();

bool stop_requested();

// Once the pipe loop has ended nothing blocks on the pipe any more; the USB
// transfers of the shutdown must not be interrupted.
void cancel_stop_retry();

// The signals a second thread must block so that they reach the main thread.
sigset_t stop_signal_set();
