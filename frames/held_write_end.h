// The writer's end of the pipe, held from the write of a frame until the
// reader has taken it. A writer that closes any sooner lets the next opening
// of the pipe join the reader's old one, whose close drops what went into it.
// The kernel tells what became of the frame: FIONREAD on the write end counts
// the bytes still in the pipe, poll reports POLLERR there while no reader
// holds the pipe, and the reader's close wakes the writer's end (watched
// edge-triggered, so that a close is seen even when the reader has opened
// again by the time the writer looks).
//
// ambxd opens again at once after a frame. When it comes back while this end
// is still held, its new opening is this end's too, and a close would hand it
// an empty opening; the end is kept instead, and the next frame goes straight
// into that opening.
#pragma once

#include "protocol/pipe_protocol.h"

#include <cstdint>

namespace ambx::frames {

enum class Handover {
    waiting, // the reader has not read it, or has not let go yet
    taken,   // read, and the opening it was read in is over
    unread,  // no reader came for it for a while: it was dropped, write anew
};

// One writer at a time, as ambxd expects.
class HeldWriteEnd {
  public:
    // A reader that has read the frame but never lets go (not ambxd: a cat)
    // gets the end closed after this long; the frame counts as taken.
    static constexpr int64_t let_go_ns = protocol::reader_tick_ns;
    // A frame the reader let go of unread stays in the pipe while this end
    // holds it, and ambxd's next opening, a tick later at the most, reads it
    // there. A reader away for longer is not ambxd between two frames: the
    // frame is dropped, and the caller writes its latest when a reader comes.
    static constexpr int64_t reader_away_ns = 4 * protocol::reader_tick_ns;

    HeldWriteEnd();
    ~HeldWriteEnd();
    HeldWriteEnd(const HeldWriteEnd &) = delete;
    HeldWriteEnd &operator=(const HeldWriteEnd &) = delete;

    // Takes over a write end that a reader has open, before a frame goes in.
    void take(int fd);
    // A reader waits in an opening that this end holds: write into it.
    bool open_to_reader() const { return fd_ >= 0 && !in_flight_; }
    // Writes the whole frame into the held end: 0, or the error
    // (short_write for a write that took only part), and the end is closed.
    int write(const protocol::Frame &frame, int64_t now_ns);
    static constexpr int short_write = -1;

    bool in_flight() const { return in_flight_; }
    // When look() can decide by time alone, should no close come first.
    int64_t next_look_ns() const { return written_ns_ + let_go_ns * looks_; }

    // Decides without waiting. Also lets go of an idle end whose reader has
    // gone; taken while nothing is in flight.
    Handover look(int64_t now_ns);
    // Looks until the handover is decided or the deadline (monotonic) has
    // passed; a stop signal beyond the first `stops_before` ends the wait
    // too, with the frame still waiting.
    Handover wait_until(int64_t deadline_ns, int stops_before);
    // Closes the end, whatever became of the frame.
    void release();

  private:
    Handover look_in_flight(int64_t now_ns, bool reader_closed);

    int fd_ = -1;
    int wake_fd_ = -1;
    bool in_flight_ = false;
    int64_t written_ns_ = 0;
    int64_t looks_ = 1; // next_look_ns() moves on by let_go_ns at each undecided look
};

} // namespace ambx::frames
