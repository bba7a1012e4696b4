#include "tools/ambx-grab/stream_buffer.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

namespace ambx::grab {

// Unconsumed bytes move to the front, so the buffer never grows beyond the
// largest picture with its header and read-ahead.
void StreamBuffer::make_room(size_t capacity)
{
    if (start_ > 0) {
        memmove(bytes_.data(), bytes_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (bytes_.size() < capacity) bytes_.resize(capacity);
}

Fill StreamBuffer::fill_to(size_t count, size_t read_ahead)
{
    if (size() >= count) return Fill::done;
    make_room(count + read_ahead);
    while (size() < count) {
        const ssize_t n = read(fd_, bytes_.data() + end_, count + read_ahead - end_);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
        } else if (n == 0) {
            return Fill::end;
        } else if (errno == EINTR) {
            return Fill::interrupted;
        } else {
            return Fill::failed;
        }
    }
    return Fill::done;
}

} // namespace ambx::grab
