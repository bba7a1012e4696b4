// Holds colours back for a fixed time, for screens that show a picture later
// than the grab sees it. A ring of fixed size: the grab rate bounds how many
// sets of colours can be on their way at once.
#pragma once

#include "frames/clock.h"
#include "protocol/pipe_protocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambx::grab {

class DelayLine {
  public:
    // `capacity`: the most sets of colours that one delay can hold at the
    // grab rate; should more come, the oldest is dropped.
    DelayLine(int64_t delay_ns, size_t capacity) : delay_ns_(delay_ns), ring_(capacity + 1) {}

    void push(const protocol::Colours &colours, int64_t now_ns);
    // When the oldest held colours are due; frames::never when none are held.
    int64_t due_ns() const;
    // The oldest held colours if they are due at now_ns.
    bool pop_due(int64_t now_ns, protocol::Colours &colours);
    bool empty() const { return first_ == end_; }

  private:
    struct Held {
        int64_t due_ns;
        protocol::Colours colours;
    };
    size_t next(size_t index) const { return (index + 1) % ring_.size(); }

    int64_t delay_ns_;
    std::vector<Held> ring_;
    size_t first_ = 0;
    size_t end_ = 0;
};

} // namespace ambx::grab
