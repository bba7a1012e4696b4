#include "frames/frame_pipe.h"

#include "frames/clock.h"
#include "frames/interruption.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

void report_opening(const char *program, const Opened &opened, const char *path, int64_t wait_ns)
{
    switch (opened.outcome) {
    case Opening::missing:
        fprintf(stderr, "%s: %s does not exist; create the pipe with: mkfifo %s\n", program, path,
                path);
        break;
    case Opening::not_a_pipe:
        fprintf(stderr, "%s: %s is not a named pipe (FIFO)\n", program, path);
        break;
    case Opening::no_reader:
        fprintf(stderr, "%s: no reader opened %s within %g s; is ambxd running?\n", program, path,
                static_cast<double>(wait_ns) / nanoseconds_per_second);
        break;
    case Opening::no_wakeup:
        fprintf(stderr, "%s: cannot wait for a reader of %s: install_interruption() never ran\n",
                program, path);
        break;
    case Opening::failed:
        fprintf(stderr, "%s: cannot open %s: %s\n", program, path, strerror(opened.error));
        break;
    case Opening::open:
    case Opening::stopped: break;
    }
}

// Error 0 stands for a write that took only part of the frame.
const char *failure_text(int error) { return error == 0 ? "short write" : strerror(error); }

} // namespace

// Nothing tells a writer when the reader has let go of an opening. ambxd
// closes right after it has read its frame; a writer that opened again before
// that would join the old opening, and its frame would go unread. The pause
// after each close keeps the next frame out of the opening before it.
Delivery FramePipe::deliver(const protocol::Frame &frame)
{
    if (!sleep_until(keep_away_until_ns_)) return Delivery::stopped;
    return deliver_until(frame, monotonic_ns() + wait_ns_, 0);
}

Delivery FramePipe::sign_off(bool stopped)
{
    if (!stopped) return deliver(protocol::Frame{});
    const int stops = stops_received();
    if (!sleep_until(keep_away_until_ns_, stops)) return Delivery::stopped;
    return deliver_until(protocol::Frame{}, monotonic_ns() + wait_ns_, stops);
}

Delivery FramePipe::deliver_until(const protocol::Frame &frame, int64_t deadline_ns,
                                  int stops_before)
{
    for (;;) {
        const Opened opened = open_for_writing(path_, deadline_ns, stops_before);
        if (opened.outcome == Opening::stopped) return Delivery::stopped;
        if (opened.outcome != Opening::open) {
            report_opening(program_, opened, path_, wait_ns_);
            return Delivery::failed;
        }
        if (write_and_close(opened.fd, frame)) return Delivery::written;
        // The reader closed between our open and our write, as ambxd does at
        // the end of a pass: the frame goes to its next opening instead.
        if (errno == EPIPE) continue;
        fprintf(stderr, "%s: writing to %s failed: %s\n", program_, path_, failure_text(errno));
        return Delivery::failed;
    }
}

Attempt FramePipe::try_deliver(const protocol::Frame &frame)
{
    if (monotonic_ns() < keep_away_until_ns_) return Attempt::no_reader;
    for (;;) {
        const Opened opened = open_for_writing(path_, no_wait);
        switch (opened.outcome) {
        case Opening::open: break;
        case Opening::missing: return Attempt::missing;
        case Opening::not_a_pipe: return Attempt::not_a_pipe;
        case Opening::no_reader:
        case Opening::stopped:
        case Opening::no_wakeup: return Attempt::no_reader;
        case Opening::failed: last_error_ = opened.error; return Attempt::failed;
        }
        if (write_and_close(opened.fd, frame)) return Attempt::written;
        if (errno == EPIPE) continue; // as in deliver_until
        last_error_ = errno;
        return Attempt::failed;
    }
}

void FramePipe::report(Attempt attempt) const
{
    switch (attempt) {
    case Attempt::missing: report_opening(program_, {Opening::missing}, path_, 0); break;
    case Attempt::not_a_pipe: report_opening(program_, {Opening::not_a_pipe}, path_, 0); break;
    case Attempt::no_reader:
        fprintf(stderr, "%s: no reader has %s open; is ambxd running?\n", program_, path_);
        break;
    case Attempt::failed:
        fprintf(stderr, "%s: cannot write to %s: %s\n", program_, path_, failure_text(last_error_));
        break;
    case Attempt::written: break;
    }
}

bool FramePipe::write_and_close(int fd, const protocol::Frame &frame)
{
    const ssize_t written = write(fd, frame.bytes, protocol::frame_size);
    const int error = written < 0 ? errno : 0; // 0: a short write
    close(fd);
    keep_away_until_ns_ = monotonic_ns() + pause_ns_;
    if (written == static_cast<ssize_t>(protocol::frame_size)) {
        ++frames_written_;
        return true;
    }
    errno = error;
    return false;
}

} // namespace ambx::frames
