// Lines from a file descriptor into a fixed buffer: no allocation, and a
// stop request ends a read that waits for input.
#pragma once

#include <cstddef>

namespace ambx::frame {

enum class LineStatus { line, end, too_long, failed, stopped };

class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}

    // On LineStatus::line, `line` holds the line without its line end, valid
    // until the next call. A last line without a line end counts as a line.
    LineStatus next(char *&line);

  private:
    bool pop_line(char *&line);
    LineStatus fill();

    static constexpr size_t capacity = 256;
    int fd_;
    char buffer_[capacity + 1]; // room for the terminator of a last, unended line
    size_t start_ = 0;
    size_t end_ = 0;
    bool at_end_ = false;
};

} // namespace ambx::frame
