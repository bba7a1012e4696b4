// Bytes of a picture stream (a pipe, a FIFO, a file) gathered until a whole
// picture is there. Reads never wait past the wake-up timer: a read that it
// interrupts returns, and the next fill goes on where that one stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambx::grab {

enum class Fill { done, end, interrupted, failed };

class StreamBuffer {
  public:
    explicit StreamBuffer(int fd) : fd_(fd) {}

    // Until at least `count` unconsumed bytes are held. Reads at most up to
    // `count`, so that a stream of pictures of one known size never reads
    // into the next picture; `read_ahead` allows reading further, for
    // headers whose size is not known before they are read.
    Fill fill_to(size_t count, size_t read_ahead = 0);

    const uint8_t *data() const { return bytes_.data() + start_; }
    size_t size() const { return end_ - start_; }
    void consume(size_t count) { start_ += count; }

  private:
    void make_room(size_t capacity);

    int fd_;
    std::vector<uint8_t> bytes_;
    size_t start_ = 0;
    size_t end_ = 0;
};

} // namespace ambx::grab
