/*
 * Turns stop signals into reads from a signalfd that the poller watches, and records each one in a
 * flag that the loop can ask for.
 */
#include "tools/ambx-bridge/stop_signals.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace ambx::bridge {

StopSignals::~StopSignals()
{
    if (fd_ >= 0) close(fd_);
}

bool StopSignals::start(Poller &poller)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // The terminal or the ssh session that started the bridge has gone.
    sigaddset(&stops, SIGHUP);
    // Blocking comes first: an unblocked signal would take its default action and end the process
    // instead of waiting in the signalfd.
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR || sigprocmask(SIG_BLOCK, &stops, nullptr) != 0)
        return false;
    fd_ = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
    return fd_ >= 0 && poller.watch(fd_, EPOLLIN, this);
}

void StopSignals::on_ready(uint32_t, int64_t)
{
    signalfd_siginfo info;
    // Reads until the non-blocking descriptor has no more, since several signals may be waiting.
    while (read(fd_, &info, sizeof info) == sizeof info)
        stops_.record(static_cast<int>(info.ssi_signo));
}

} // namespace ambx::bridge
