/*
 * Waits on one epoll instance and calls the watcher of each ready descriptor. watch and change
 * store the watcher's pointer in the event data and wait_until casts it back, so a watcher must
 * outlive its registration. A deadline only ends the wait; wait_until runs nothing for it.
 */
#include "tools/ambx-bridge/poller.h"

#include "frames/clock.h"
#include "tools/ambx-bridge/input.h"

#include <errno.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

constexpr int events_per_round = 16;
constexpr int64_t nanoseconds_per_millisecond = 1'000'000;

// Rounded up: waking a little late costs nothing, waking early costs a round.
int timeout_ms(int64_t deadline_ns, int64_t now_ns)
{
    if (deadline_ns == frames::never) return -1;
    if (deadline_ns <= now_ns) return 0;
    // With 1 ns left this is (1 + 999,999) / 1,000,000 = 1 ms, where plain division would give 0.
    const int64_t ms =
        (deadline_ns - now_ns + nanoseconds_per_millisecond - 1) / nanoseconds_per_millisecond;
    // The cap of one day keeps the cast within an int; a later deadline just makes wait_until
    // return before it.
    return ms > 24 * 3600 * 1000 ? 24 * 3600 * 1000 : static_cast<int>(ms);
}

} // namespace

Poller::Poller() : epoll_fd_(epoll_create1(EPOLL_CLOEXEC)) {}

Poller::~Poller()
{
    if (epoll_fd_ >= 0) close(epoll_fd_);
}

bool Poller::watch(int fd, uint32_t events, Watcher *watcher)
{
    epoll_event event{};
    event.events = events;
    event.data.ptr = watcher;
    return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) == 0;
}

bool Poller::change(int fd, uint32_t events, Watcher *watcher)
{
    epoll_event event{};
    event.events = events;
    event.data.ptr = watcher;
    return epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &event) == 0;
}

void Poller::forget(int fd) { epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr); }

bool Poller::wait_until(int64_t deadline_ns)
{
    epoll_event events[events_per_round];
    const int count = epoll_wait(epoll_fd_, events, events_per_round,
                                 timeout_ms(deadline_ns, frames::monotonic_ns()));
    // A signal that interrupts the wait counts as a round with nothing ready.
    if (count < 0) return errno == EINTR;
    // Read after the wait, which may have been long, and once, so that the round's watchers share
    // one time.
    const int64_t now_ns = frames::monotonic_ns();
    for (int i = 0; i < count; ++i)
        static_cast<Watcher *>(events[i].data.ptr)->on_ready(events[i].events, now_ns);
    return true;
}

bool watch_or_say(Poller &poller, int fd, uint32_t events, Watcher *watcher, const char *what)
{
    if (poller.watch(fd, events, watcher)) return true;
    fprintf(stderr, "ambx-bridge: cannot watch %s: %s\n", what, strerror(errno));
    return false;
}

} // namespace ambx::bridge
