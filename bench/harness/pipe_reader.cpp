/*
 * A thread waits in open for a writer, reads once, stamps the time and raises the count under the
 * mutex. The count links the two sides: take frames() before sending, then pass it to frame_after.
 */
#include "bench/harness/pipe_reader.h"

#include "testing/report_log/report_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace ambx::bench {

PipeReader::PipeReader(std::string path) : path_(std::move(path))
{
    mkfifo(path_.c_str(), 0600);
    thread_ = std::thread([this] { read_frames(); });
}

// A writer end held open and one byte in the pipe end a waiting open and the
// read after it, wherever the thread is.
PipeReader::~PipeReader()
{
    stop_ = true;
    const int fd = open(path_.c_str(), O_RDWR);
    if (fd >= 0 && write(fd, "x", 1) != 1) perror("ambx-bench: waking the pipe reader");
    thread_.join();
    if (fd >= 0) close(fd);
    unlink(path_.c_str());
}

int64_t PipeReader::frame_after(uint64_t since)
{
    std::unique_lock lock(mutex_);
    // The count is tested before any wait, so a frame that came earlier than this call is not
    // missed.
    changed_.wait_for(lock, std::chrono::seconds(1), [&] { return frames_ > since; });
    return frames_ > since ? last_ns_ : -1;
}

uint64_t PipeReader::frames()
{
    std::lock_guard lock(mutex_);
    return frames_;
}

void PipeReader::read_frames()
{
    while (!stop_) {
        const int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0) return;
        uint8_t frame[19];
        const ssize_t got = read(fd, frame, sizeof frame);
        const int64_t now = ambx_bench_now_ns();
        close(fd);
        // The destructor's one-byte write ends here and goes back to the stop_ test without being
        // counted.
        if (got != sizeof frame) continue;
        std::lock_guard lock(mutex_);
        ++frames_;
        last_ns_ = now;
        changed_.notify_all();
    }
}

} // namespace ambx::bench
