#include "bench/harness/frame_writer.h"

#include "bench/harness/child.h"
#include "daemon/pipe_loop.h"
#include "testing/report_log/report_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ambx::bench {
// A non-blocking open succeeds only while a reader has the FIFO open (or is
// waiting in its open), so a reader that died cannot hang the bench.
int FrameWriter::open_when_read(std::chrono::milliseconds bound)
{
    const auto give_up = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const int fd = open(pipe_path, O_WRONLY | O_NONBLOCK);
        if (fd >= 0) return fd;
        if (errno != ENXIO || std::chrono::steady_clock::now() > give_up) return -1;
        sleep_for(std::chrono::microseconds{100});
    }
}

FrameWriter::FrameWriter()
{
    unlink(pipe_path);
    ready_ = mkfifo(pipe_path, 0600) == 0;
}

FrameWriter::~FrameWriter() { unlink(pipe_path); }

bool FrameWriter::write_and_close(int fd, const uint8_t (&frame)[frame_size], int64_t &sent_ns)
{
    if (fd < 0) return false;
    // Taken before the write: the reader takes the frame as soon as it is
    // written, and may have sent it on while this process still waits for the
    // CPU, so a time taken after the write can come after the last report.
    sent_ns = ambx_bench_now_ns();
    const bool written = write(fd, frame, frame_size) == static_cast<ssize_t>(frame_size);
    close(fd);
    return written;
}

bool FrameWriter::send(const uint8_t (&frame)[frame_size], int64_t &sent_ns)
{
    return write_and_close(open_when_read(), frame, sent_ns);
}

void FrameWriter::hang_up()
{
    const int fd = open_when_read();
    unlink(pipe_path);
    if (fd >= 0) close(fd);
}

void fill_frame(uint8_t (&frame)[frame_size], uint8_t value) { memset(frame, value, frame_size); }

} // namespace ambx::bench
