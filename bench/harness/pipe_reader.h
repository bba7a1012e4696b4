// Takes every frame from a pipe as ambxd does (one opening, one read, one
// close), and notes when each came: the far end of a frame source's latency.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ambx::bench {

class PipeReader {
  public:
    // Makes the FIFO at `path` and starts reading it.
    explicit PipeReader(std::string path);
    ~PipeReader();
    PipeReader(const PipeReader &) = delete;
    PipeReader &operator=(const PipeReader &) = delete;

    // The time of the next frame after `since` frames, within a second; -1
    // when none came.
    int64_t frame_after(uint64_t since);
    uint64_t frames();

  private:
    void read_frames();

    std::string path_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t frames_ = 0;
    int64_t last_ns_ = 0;
    std::thread thread_;
};

} // namespace ambx::bench
