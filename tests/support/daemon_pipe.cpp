/*
 * Acts as the writer on the daemon's FIFO. Both functions open it for writing only, which blocks
 * until a reader has it open.
 */
#include "tests/support/daemon_pipe.h"

#include "tests/support/fifo.h"

#include <fcntl.h>
#include <unistd.h>

namespace ambx::test {

bool write_opening(std::span<const uint8_t> bytes)
{
    const int fd = open(daemon_pipe_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    close(fd);
    return written == bytes.size();
}

bool remove_pipe_under_the_daemon()
{
    const int fd = open(daemon_pipe_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The path goes while the write end is still open; closing first could let the daemon see the
    // end and reopen the pipe.
    const bool removed = remove_path(daemon_pipe_path);
    close(fd);
    return removed;
}

} // namespace ambx::test
