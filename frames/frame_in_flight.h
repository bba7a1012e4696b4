// A frame is through only once its reader has read it and let go of the
// opening it read it in. A writer that closes any sooner lets the next opening
// of the pipe join the reader's old one, whose close drops what went into it.
// The kernel tells both: FIONREAD on the write end counts the bytes still in
// the pipe, and poll reports POLLERR there once no reader holds the pipe.
#pragma once

#include "protocol/pipe_protocol.h"

#include <cstdint>

namespace ambx::frames {

enum class Handover {
    waiting, // the reader has not read it, or has not let go yet
    taken,   // read, and the opening is over
    unread,  // the reader let go without reading it: write it again
};

// One writer's end of the pipe, held from a write until the handover is
// decided; one writer at a time, as ambxd expects.
class FrameInFlight {
  public:
    // ambxd closes at once after its read. A writer that looks late may find
    // it already waiting in its next opening, which only this end's close
    // ends: after this long a frame that was read counts as taken anyway.
    static constexpr int64_t let_go_ns = protocol::reader_tick_ns;

    FrameInFlight() = default;
    ~FrameInFlight() { release(); }
    FrameInFlight(const FrameInFlight &) = delete;
    FrameInFlight &operator=(const FrameInFlight &) = delete;

    // Takes over the write end that a whole frame has just gone into.
    void hold(int fd, int64_t written_ns);
    bool held() const { return fd_ >= 0; }
    // For an event loop to watch for EPOLLERR; -1 while nothing is held.
    int fd() const { return fd_; }
    // When look() can decide by time alone, should no event come first.
    int64_t next_look_ns() const { return written_ns_ + let_go_ns * looks_; }

    // Decides without waiting; the end is closed once it is taken or unread.
    Handover look(int64_t now_ns);
    // Looks until the handover is decided or the deadline (monotonic) has
    // passed; a stop signal beyond the first `stops_before` ends the wait
    // too, with the frame still waiting.
    Handover wait_until(int64_t deadline_ns, int stops_before);
    // Closes the end, whatever became of the frame.
    void release();

  private:
    int fd_ = -1;
    int64_t written_ns_ = 0;
    int64_t looks_ = 1; // next_look_ns() moves on by let_go_ns at each undecided look
};

} // namespace ambx::frames
