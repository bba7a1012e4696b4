// The bench's frame source: it makes "/tmp/AMBXPIPE" a FIFO for as long as it
// lives and writes one frame per opening, as a frame source does.
#pragma once

#include "daemon/frame.h"

#include <chrono>
#include <cstdint>

namespace ambx::bench {

class FrameWriter {
  public:
    FrameWriter();
    ~FrameWriter();
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;

    bool ready() const { return ready_; }

    // Opens the pipe once a reader waits on it; -1 past `bound`.
    int open_when_read(std::chrono::milliseconds bound = std::chrono::milliseconds{5000});
    // Writes the frame into what open_when_read opened and closes it.
    // `sent_ns` gets the time just before the write, on the monotonic clock.
    bool write_and_close(int fd, const uint8_t (&frame)[frame_size], int64_t &sent_ns);
    // Both of the above.
    bool send(const uint8_t (&frame)[frame_size], int64_t &sent_ns);
    // Ends a daemon the way its pipe ends: it gets an opening without a frame,
    // and its next open finds the pipe gone.
    void hang_up();

  private:
    bool ready_ = false;
};

// A frame whose five triplets are all (value, value, value).
void fill_frame(uint8_t (&frame)[frame_size], uint8_t value);

} // namespace ambx::bench
