#include "frames/frame_pipe.h"

#include "frames/clock.h"
#include "frames/interruption.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace ambx::frames {
namespace {

enum class Opening { open, missing, not_a_pipe, no_reader, stopped, no_wakeup, failed };

struct Opened {
    Opening outcome;
    int fd = -1;
    int error = 0;
};

Opened failure(int error)
{
    switch (error) {
    case ENOENT: return {Opening::missing};
    case EISDIR: return {Opening::not_a_pipe};
    default: return {Opening::failed, -1, error};
    }
}

// Writing into anything but a FIFO would change a file or talk to a device.
Opened check_is_pipe(int fd)
{
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) return {Opening::open, fd};
    close(fd);
    return {Opening::not_a_pipe};
}

// A blocking open waits for a reader; the wake-up timer ends that wait at the
// deadline or soon after Ctrl-C. Armed before the count is looked at, so a
// stop that comes after the look still interrupts the open.
Opened open_when_reader_comes(const char *path, int64_t deadline_ns, int stops_before)
{
    for (;;) {
        // Without the timer nothing would end the open while no reader comes.
        if (!arm_wakeup(deadline_ns)) return {Opening::no_wakeup};
        if (stops_received() > stops_before) {
            disarm_wakeup();
            return {Opening::stopped};
        }
        if (monotonic_ns() >= deadline_ns) {
            disarm_wakeup();
            return {Opening::no_reader};
        }
        const int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
        const int error = errno;
        disarm_wakeup();
        if (fd >= 0) {
            // As the first open below: a full pipe must fail the write, not block it.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            return check_is_pipe(fd);
        }
        if (error != EINTR) return failure(error);
    }
}

// The deadline of an event loop, which must never block.
constexpr int64_t no_wait = -1;

// Non-blocking first: it fails with ENXIO while no reader has the pipe open,
// and opens at once when one waits, as ambxd does between frames. Non-blocking
// also makes the write of one frame, which fits PIPE_BUF, all or nothing.
Opened open_for_writing(const char *path, int64_t deadline_ns, int stops_before = 0)
{
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return check_is_pipe(fd);
    if (errno != ENXIO) return failure(errno);
    if (deadline_ns == no_wait) return {Opening::no_reader};
    return open_when_reader_comes(path, deadline_ns, stops_before);
}

// What a failed opening says, after the program's name.
std::string opening_message(const Opened &opened, const char *path, int64_t wait_ns)
{
    switch (opened.outcome) {
    case Opening::missing:
        return message_of("%s does not exist; create the pipe with: mkfifo %s", path, path);
    case Opening::not_a_pipe: return message_of("%s is not a named pipe (FIFO)", path);
    case Opening::no_reader:
        return message_of("no reader opened %s within %g s; is ambxd running?", path,
                          static_cast<double>(wait_ns) / nanoseconds_per_second);
    case Opening::no_wakeup:
        return message_of("cannot wait for a reader of %s: install_interruption() never ran", path);
    case Opening::failed: return message_of("cannot open %s: %s", path, strerror(opened.error));
    case Opening::open:
    case Opening::stopped: break;
    }
    return {};
}

const char *failure_text(int error)
{
    return error == HeldWriteEnd::short_write ? "short write" : strerror(error);
}

// Put together only when it is returned: an event loop tries often.
Result<Attempt> unopened(const Opened &opened, const char *path)
{
    switch (opened.outcome) {
    case Opening::missing: return {Attempt::missing, opening_message(opened, path, 0)};
    case Opening::not_a_pipe: return {Attempt::not_a_pipe, opening_message(opened, path, 0)};
    case Opening::failed:
        return {Attempt::failed,
                message_of("cannot write to %s: %s", path, failure_text(opened.error))};
    case Opening::open:
    case Opening::no_reader:
    case Opening::stopped:
    case Opening::no_wakeup: break;
    }
    return {Attempt::no_reader, message_of("no reader has %s open; is ambxd running?", path)};
}

} // namespace

Result<Delivery> FramePipe::deliver(const protocol::Frame &frame)
{
    return deliver_until(frame, monotonic_ns() + wait_ns_, 0);
}

Result<Delivery> FramePipe::sign_off(bool stopped)
{
    return deliver_until(protocol::Frame{}, monotonic_ns() + wait_ns_,
                         stopped ? stops_received() : 0);
}

// A frame that a stop left in flight goes first: one written behind it into
// the same opening would be dropped with that opening, as ambxd reads only
// the first.
Result<Delivery> FramePipe::deliver_until(const protocol::Frame &frame, int64_t deadline_ns,
                                          int stops_before)
{
    if (end_.in_flight() &&
        counted(end_.wait_until(deadline_ns, stops_before)) == Handover::waiting)
        return unfinished(stops_before);
    for (;;) {
        if (!end_.open_to_reader()) {
            const Opened opened = open_for_writing(path_, deadline_ns, stops_before);
            if (opened.outcome == Opening::stopped) return Delivery::stopped;
            if (opened.outcome != Opening::open)
                return {Delivery::failed, opening_message(opened, path_, wait_ns_)};
            end_.take(opened.fd);
        }
        const int error = end_.write(frame, monotonic_ns());
        // The reader closed between our open and our write, as ambxd does at
        // the end of a pass: the frame goes to its next opening instead.
        if (error == EPIPE) continue;
        if (error != 0)
            return {Delivery::failed,
                    message_of("writing to %s failed: %s", path_, failure_text(error))};
        switch (counted(end_.wait_until(deadline_ns, stops_before))) {
        case Handover::taken: return Delivery::written;
        case Handover::unread: continue; // as for EPIPE
        case Handover::waiting: return unfinished(stops_before);
        }
    }
}

// A stop keeps the frame in flight, for the sign-off to see through first.
Result<Delivery> FramePipe::unfinished(int stops_before)
{
    if (stops_received() > stops_before) return Delivery::stopped;
    end_.release();
    return {Delivery::failed, message_of("the reader of %s took no frame within %g s", path_,
                                         static_cast<double>(wait_ns_) / nanoseconds_per_second)};
}

Result<Attempt> FramePipe::try_deliver(const protocol::Frame &frame)
{
    for (;;) {
        if (!end_.open_to_reader()) {
            const Opened opened = open_for_writing(path_, no_wait);
            if (opened.outcome != Opening::open) return unopened(opened, path_);
            end_.take(opened.fd);
        }
        const int error = end_.write(frame, monotonic_ns());
        if (error == 0) return Attempt::written;
        if (error == EPIPE) continue; // as in deliver_until
        return {Attempt::failed, message_of("cannot write to %s: %s", path_, failure_text(error))};
    }
}

Handover FramePipe::settle(int64_t now_ns)
{
    return end_.in_flight() ? counted(end_.look(now_ns)) : end_.look(now_ns);
}

Handover FramePipe::settle_before(int64_t deadline_ns)
{
    return end_.in_flight() ? counted(end_.wait_until(deadline_ns, stops_received()))
                            : Handover::taken;
}

Handover FramePipe::counted(Handover handover)
{
    if (handover == Handover::taken) ++frames_written_;
    return handover;
}

} // namespace ambx::frames
