#include "frames/held_write_end.h"

#include "frames/clock.h"
#include "frames/interruption.h"

#include <errno.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace ambx::frames {
namespace {

// POLLERR is reported without being asked for; asking for nothing else keeps
// poll from returning for the room that is always left in the pipe.
bool reader_gone(int fd)
{
    pollfd watched{fd, 0, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & POLLERR) != 0;
}

int bytes_unread(int fd)
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

// Whether a wake-up came since the last call; waits at most `timeout_ms`.
bool woken(int wake_fd, int timeout_ms)
{
    epoll_event event;
    return wake_fd >= 0 && epoll_wait(wake_fd, &event, 1, timeout_ms) > 0;
}

} // namespace

HeldWriteEnd::HeldWriteEnd() : wake_fd_(epoll_create1(EPOLL_CLOEXEC)) {}

HeldWriteEnd::~HeldWriteEnd()
{
    release();
    if (wake_fd_ >= 0) close(wake_fd_);
}

// Without the watch the end still works, by time alone: a reader's close is
// then seen only while no reader is back.
void HeldWriteEnd::take(int fd)
{
    release();
    fd_ = fd;
    // The writer's side of a pipe is woken when a reader lets go. The first
    // report is the room in the pipe, and is taken at once.
    epoll_event event{};
    event.events = EPOLLOUT | EPOLLET;
    if (wake_fd_ >= 0 && epoll_ctl(wake_fd_, EPOLL_CTL_ADD, fd, &event) == 0) woken(wake_fd_, 0);
}

int HeldWriteEnd::write(const protocol::Frame &frame, int64_t now_ns)
{
    const ssize_t written = ::write(fd_, frame.bytes, protocol::frame_size);
    if (written == static_cast<ssize_t>(protocol::frame_size)) {
        in_flight_ = true;
        written_ns_ = now_ns;
        looks_ = 1;
        return 0;
    }
    const int error = written < 0 ? errno : short_write;
    release();
    return error;
}

void HeldWriteEnd::release()
{
    if (fd_ >= 0) {
        if (wake_fd_ >= 0) epoll_ctl(wake_fd_, EPOLL_CTL_DEL, fd_, nullptr);
        close(fd_);
    }
    fd_ = -1;
    in_flight_ = false;
}

Handover HeldWriteEnd::look(int64_t now_ns)
{
    const bool reader_closed = woken(wake_fd_, 0);
    if (in_flight_) return look_in_flight(now_ns, reader_closed);
    if (fd_ >= 0 && reader_gone(fd_)) release();
    return Handover::taken;
}

Handover HeldWriteEnd::look_in_flight(int64_t now_ns, bool reader_closed)
{
    const bool gone = reader_gone(fd_);
    if (bytes_unread(fd_) > 0) {
        if (!gone || now_ns < written_ns_ + reader_away_ns) return Handover::waiting;
        release();
        return Handover::unread;
    }
    if (reader_closed && !gone) {
        in_flight_ = false; // the reader is back, in an opening of this end
        return Handover::taken;
    }
    if (gone || now_ns >= written_ns_ + let_go_ns) {
        release();
        return Handover::taken;
    }
    while (next_look_ns() <= now_ns) ++looks_;
    return Handover::waiting;
}

Handover HeldWriteEnd::wait_until(int64_t deadline_ns, int stops_before)
{
    for (;;) {
        const int64_t now_ns = monotonic_ns();
        const Handover handover = look(now_ns);
        if (handover != Handover::waiting || now_ns >= deadline_ns ||
            stops_received() > stops_before)
            return handover;
        // A signal ends the wait early; the loop then looks at the count.
        const int64_t until_ns = std::min(next_look_ns(), deadline_ns);
        const int timeout_ms = static_cast<int>((until_ns - now_ns + 999'999) / 1'000'000);
        if (woken(wake_fd_, timeout_ms)) {
            // Put back for look(), which takes the wake-up as the reader's close.
            const Handover after = look_in_flight(monotonic_ns(), true);
            if (after != Handover::waiting) return after;
        }
    }
}

} // namespace ambx::frames
