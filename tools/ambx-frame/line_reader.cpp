/*
 * Cuts lines out of a fixed buffer and refills it when no whole line is left. next() alternates
 * between pop_line() and fill() until one of them settles the result.
 */
#include "tools/ambx-frame/line_reader.h"

#include "frames/interruption.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

namespace ambx::frame {

LineStatus LineReader::next(char *&line)
{
    for (;;) {
        // Buffered lines go out before the end is reported, so input that ended still yields all
        // its lines.
        if (pop_line(line)) return LineStatus::line;
        if (at_end_) return LineStatus::end;
        const LineStatus filled = fill();
        if (filled != LineStatus::line) return filled;
    }
}

bool LineReader::pop_line(char *&line)
{
    char *const first = buffer_ + start_;
    char *const line_end = static_cast<char *>(memchr(first, '\n', end_ - start_));
    if (line_end == nullptr && !(at_end_ && start_ < end_)) return false;
    char *const terminator = line_end != nullptr ? line_end : buffer_ + end_;
    *terminator = '\0';
    start_ = static_cast<size_t>(terminator - buffer_) + 1;
    // An unended last line has no newline to step over, which would leave the start one past the
    // end.
    if (start_ > end_) start_ = end_;
    line = first;
    return true;
}

// Reads more after the unread part, moved to the front; LineStatus::line
// means that something (or the end of the input) was read.
LineStatus LineReader::fill()
{
    memmove(buffer_, buffer_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    // The unread part fills the buffer without a line end. A line can thus have at most 255
    // characters before its newline.
    if (end_ == capacity) return LineStatus::too_long;
    for (;;) {
        if (frames::stop_requested()) return LineStatus::stopped;
        const ssize_t n = read(fd_, buffer_ + end_, capacity - end_);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
            return LineStatus::line;
        }
        if (n == 0) {
            at_end_ = true;
            return LineStatus::line;
        }
        if (errno != EINTR) return LineStatus::failed;
    }
}

} // namespace ambx::frame
