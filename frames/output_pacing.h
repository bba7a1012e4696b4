// When a frame source writes its colours into the pipe. The reader takes at
// most one frame per fader tick and loses faster ones; colours that did not
// change are not worth an opening of the pipe; and a reader that restarts
// must get the colours back soon, so they go out again at least once a
// second while the source runs. The caller owns the clock and the waiting,
// so a blocking loop and an event loop can both follow this policy.
#pragma once

#include "frames/clock.h"
#include "protocol/pipe_protocol.h"

#include <cstdint>

namespace ambx::frames {

class OutputPacing {
  public:
    // A writer gains nothing by writing faster than the reader takes frames.
    static constexpr int64_t shortest_gap_ns = protocol::reader_tick_ns;
    static constexpr int64_t keep_alive_ns = 1'000'000'000;

    // The source's newest colours.
    void set_latest(const protocol::Colours &colours);
    // The source has stopped: no keep-alive until the next set_latest().
    void go_quiet() { live_ = false; }

    // On the monotonic clock, when the next frame is due; `never` while
    // there is nothing to write.
    int64_t due_ns() const;
    bool due(int64_t now_ns) const { return now_ns >= due_ns(); }
    // The colours to write now, counted as written at `now_ns`.
    const protocol::Colours &mark_written(int64_t now_ns);
    // Colours that went out at `written_ns`, for a writer that learns only
    // later that they were taken; the source may have changed them since.
    void mark_written(const protocol::Colours &colours, int64_t written_ns);

    // Colours set that were not written yet, for a source that ends.
    bool pending() const { return live_ && (!ever_written_ || latest_ != written_); }
    bool ever_written() const { return ever_written_; }
    int64_t written_ns() const { return written_ns_; }

  private:
    protocol::Colours latest_{};
    protocol::Colours written_{};
    bool live_ = false;
    bool ever_written_ = false;
    int64_t written_ns_ = 0;
};

} // namespace ambx::frames
