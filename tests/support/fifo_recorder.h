// Reads a named pipe the way ambxd does: opens it, reads once what a writer
// has written, closes it, and opens it again. Keeps what each opening got:
// how tests see whether a writer keeps to one frame per opening.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ambx::test {

class FifoRecorder {
  public:
    // Starts reading at once; the pipe must exist. `pause`: how long after
    // each frame it stays away, as ambxd does while its fader takes a frame
    // per tick, so that a writer often finds no reader.
    explicit FifoRecorder(std::string path,
                          std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    ~FifoRecorder();
    FifoRecorder(const FifoRecorder &) = delete;
    FifoRecorder &operator=(const FifoRecorder &) = delete;

    // False when fewer openings than `count` have ended within the bound.
    bool wait_for_openings(size_t count, std::chrono::milliseconds bound);
    // The index of the first opening from `from` on that got `bytes`, once
    // there is one within the bound.
    std::optional<size_t> wait_for_opening(const std::string &bytes,
                                           std::chrono::milliseconds bound, size_t from = 0);
    // What each opening got so far.
    std::vector<std::string> openings();
    // Ends the reading, taking in what a writer has already written; returns
    // what each opening got.
    std::vector<std::string> stop();

  private:
    void record();
    bool take_opening(int fd);
    bool stay_away();
    void keep(std::string opening);

    std::string path_;
    std::chrono::milliseconds pause_;
    int stop_pipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> openings_;
    std::thread reader_;
};

} // namespace ambx::test
