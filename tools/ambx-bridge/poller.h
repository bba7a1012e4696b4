// The bridge's one wait: epoll over every socket, with a deadline for what
// happens by time alone. Level-triggered, so a watcher may leave work for the
// next round (a flood on one socket cannot starve the others).
#pragma once

#include <cstdint>

namespace ambx::bridge {

class Watcher {
  public:
    virtual void on_ready(uint32_t events, int64_t now_ns) = 0;

  protected:
    ~Watcher() = default;
};

class Poller {
  public:
    Poller();
    ~Poller();
    Poller(const Poller &) = delete;
    Poller &operator=(const Poller &) = delete;

    bool usable() const { return epoll_fd_ >= 0; }
    // `events` as epoll's: EPOLLIN, EPOLLOUT.
    bool watch(int fd, uint32_t events, Watcher *watcher);
    bool change(int fd, uint32_t events, Watcher *watcher);
    // Before the fd is closed.
    void forget(int fd);

    // Hands every ready fd to its watcher, or returns at the deadline (on the
    // monotonic clock). False when epoll itself fails.
    bool wait_until(int64_t deadline_ns);

  private:
    int epoll_fd_;
};

// Poller::watch, with "ambx-bridge: cannot watch WHAT: REASON" printed when
// it fails: an input that could not be watched would be deaf without a word.
bool watch_or_say(Poller &poller, int fd, uint32_t events, Watcher *watcher, const char *what);

} // namespace ambx::bridge
