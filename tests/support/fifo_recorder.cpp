#include "tests/support/fifo_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ambx::test {

FifoRecorder::FifoRecorder(std::string path, std::chrono::milliseconds pause)
    : path_(std::move(path)), pause_(pause)
{
    if (pipe2(stop_pipe_, O_CLOEXEC) == 0) reader_ = std::thread(&FifoRecorder::record, this);
}

FifoRecorder::~FifoRecorder() { stop(); }

bool FifoRecorder::wait_for_openings(size_t count, std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return openings_.size() >= count; });
}

std::optional<size_t> FifoRecorder::wait_for_opening(const std::string &bytes,
                                                     std::chrono::milliseconds bound, size_t from)
{
    std::unique_lock lock(mutex_);
    std::optional<size_t> found;
    changed_.wait_for(lock, bound, [&] {
        for (size_t i = from; i < openings_.size() && !found; ++i)
            if (openings_[i] == bytes) found = i;
        return found.has_value();
    });
    return found;
}

std::vector<std::string> FifoRecorder::openings()
{
    std::lock_guard lock(mutex_);
    return openings_;
}

std::vector<std::string> FifoRecorder::stop()
{
    if (reader_.joinable()) {
        const char byte = 0;
        if (write(stop_pipe_[1], &byte, 1) != 1) return {};
        reader_.join();
        close(stop_pipe_[0]);
        close(stop_pipe_[1]);
    }
    std::lock_guard lock(mutex_);
    return openings_;
}

// Opened without blocking, so that a stop can end the wait for a writer.
void FifoRecorder::record()
{
    for (;;) {
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        const bool go_on = take_opening(fd);
        close(fd);
        if (!go_on || !stay_away()) return;
    }
}

// False when stopped meanwhile.
bool FifoRecorder::stay_away()
{
    if (pause_.count() == 0) return true;
    pollfd stop = {stop_pipe_[0], POLLIN, 0};
    return poll(&stop, 1, static_cast<int>(pause_.count())) == 0;
}

// One read of what a writer wrote. An opening that gets no bytes is not kept:
// it is what a reader gets that opens again while the writer of its last
// frame has not yet closed, and ambxd passes over it. False once stopped.
bool FifoRecorder::take_opening(int fd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0) return false;
    // A stop still takes in what a writer has already written.
    const bool stopping = fds[1].revents != 0;
    if (stopping && poll(fds, 1, 0) <= 0) return false;
    char buffer[64];
    const ssize_t n = (fds[0].revents & POLLIN) != 0 ? read(fd, buffer, sizeof buffer) : 0;
    if (n > 0) keep(std::string(buffer, static_cast<size_t>(n)));
    return !stopping;
}

void FifoRecorder::keep(std::string opening)
{
    std::lock_guard lock(mutex_);
    openings_.push_back(std::move(opening));
    changed_.notify_all();
}

} // namespace ambx::test
