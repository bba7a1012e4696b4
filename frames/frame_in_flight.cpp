#include "frames/frame_in_flight.h"

#include "frames/clock.h"
#include "frames/interruption.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace ambx::frames {
namespace {

// POLLERR is reported without being asked for; asking for nothing else keeps
// poll from returning for the room that is always left in the pipe.
bool reader_gone(int fd, int timeout_ms)
{
    pollfd watched{fd, 0, 0};
    return poll(&watched, 1, timeout_ms) == 1 && (watched.revents & POLLERR) != 0;
}

int bytes_unread(int fd)
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

} // namespace

void FrameInFlight::hold(int fd, int64_t written_ns)
{
    release();
    fd_ = fd;
    written_ns_ = written_ns;
    looks_ = 1;
}

void FrameInFlight::release()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

Handover FrameInFlight::look(int64_t now_ns)
{
    if (fd_ < 0) return Handover::taken;
    const bool gone = reader_gone(fd_, 0);
    const bool read = bytes_unread(fd_) == 0;
    Handover handover = Handover::waiting;
    if (gone)
        handover = read ? Handover::taken : Handover::unread;
    else if (read && now_ns >= written_ns_ + let_go_ns)
        handover = Handover::taken;
    if (handover != Handover::waiting)
        release();
    else
        while (next_look_ns() <= now_ns) ++looks_;
    return handover;
}

Handover FrameInFlight::wait_until(int64_t deadline_ns, int stops_before)
{
    for (;;) {
        const int64_t now_ns = monotonic_ns();
        const Handover handover = look(now_ns);
        if (handover != Handover::waiting || now_ns >= deadline_ns ||
            stops_received() > stops_before)
            return handover;
        // A signal ends the poll early; the loop then looks at the count.
        const int64_t until_ns = std::min(next_look_ns(), deadline_ns);
        const int timeout_ms = static_cast<int>((until_ns - now_ns + 999'999) / 1'000'000);
        reader_gone(fd_, timeout_ms);
    }
}

} // namespace ambx::frames
