#include "tools/ambx-bridge/output.h"

#include "frames/clock.h"
#include "protocol/pipe_protocol.h"
#include "tools/ambx-bridge/input.h"
#include "tools/common/said.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace ambx::bridge {
namespace {

// ambxd is away from its open() for a few milliseconds per frame while it
// talks to the controller; a longer absence means it is not running.
constexpr int64_t first_retry_pause_ns = 1'000'000;
constexpr int64_t longest_retry_pause_ns = 1'000'000'000;
// At the end the loop has nothing else to do, and the reader comes soon or never.
constexpr int64_t longest_exit_pause_ns = 50'000'000;

} // namespace

Output::Output(const char *path, const frames::Calibration &calibration)
    : pipe_(path, 0), stage_(calibration)
{
}

// Senders repeat their colours many times a second: the stage runs only when
// they change.
void Output::show(const protocol::Colours &colours)
{
    if (!staged_ || colours != shown_) {
        shown_ = colours;
        staged_ = true;
        latest_ = stage_.apply(colours);
    }
    live_ = true;
    pacing_.set_latest(latest_);
}

void Output::show_dark()
{
    staged_ = false;
    latest_ = protocol::Colours{};
    live_ = true;
    pacing_.set_latest(latest_);
}

void Output::stop_showing()
{
    live_ = false;
    if (latest_ == written_) pacing_.go_quiet();
}

void Output::go_black()
{
    staged_ = false;
    latest_ = protocol::Colours{};
    live_ = false;
    pacing_.set_latest(latest_);
}

int64_t Output::due_ns() const
{
    if (pipe_.end().in_flight()) return pipe_.end().next_look_ns();
    // frames::never while nothing is due, whatever the retry says.
    return std::max(pacing_.due_ns(), retry_ns_);
}

void Output::write_if_due(int64_t now_ns)
{
    if (pipe_.end().in_flight()) settle(now_ns);
    if (pipe_.end().in_flight() || now_ns < due_ns()) return;
    const frames::Result<frames::Attempt> attempt = pipe_.try_deliver(protocol::frame_of(latest_));
    if (attempt.status != frames::Attempt::written) {
        note_failure(attempt, now_ns);
        return;
    }
    in_flight_ = latest_;
    in_flight_since_ns_ = now_ns;
}

void Output::settle(int64_t now_ns)
{
    switch (pipe_.settle(now_ns)) {
    case frames::Handover::waiting: return;
    case frames::Handover::unread:
        // ambxd is between two passes, and takes it again at its next opening.
        retry_ns_ = now_ns + first_retry_pause_ns;
        return;
    case frames::Handover::taken: break;
    }
    written_ = in_flight_;
    reader_takes_frames_ = true;
    pacing_.mark_written(in_flight_, in_flight_since_ns_);
    retry_ns_ = 0;
    retry_pause_ns_ = 0;
    if (reported_ != frames::Attempt::written)
        fprintf(stderr, "ambx-bridge: writing frames to %s again\n", pipe_.path());
    reported_ = frames::Attempt::written;
    // Colours set before the sender stopped still go out.
    if (!live_ && written_ == latest_) pacing_.go_quiet();
}

// Each kind of failure is said once, not at every retry; a missing reader
// only once it has been missing for the longest pause.
void Output::note_failure(const frames::Result<frames::Attempt> &attempt, int64_t now_ns)
{
    retry_pause_ns_ = std::clamp(2 * retry_pause_ns_, first_retry_pause_ns, longest_retry_pause_ns);
    retry_ns_ = now_ns + retry_pause_ns_;
    const bool worth_saying =
        attempt.status != frames::Attempt::no_reader || retry_pause_ns_ == longest_retry_pause_ns;
    if (worth_saying) reader_takes_frames_ = false;
    if (worth_saying && attempt.status != reported_) {
        tools::say("ambx-bridge", attempt);
        reported_ = attempt.status;
    }
}

bool Output::write_black_before(int64_t deadline_ns)
{
    const auto not_taken = [this] {
        fprintf(stderr, "ambx-bridge: the reader of %s did not take the last frame\n",
                pipe_.path());
        return false;
    };
    // The black goes after the frame in flight, never into its opening.
    if (pipe_.settle_before(deadline_ns) == frames::Handover::waiting) return not_taken();
    const protocol::Frame black{};
    for (int64_t pause_ns = first_retry_pause_ns;;
         pause_ns = std::min(2 * pause_ns, longest_exit_pause_ns)) {
        const frames::Result<frames::Attempt> attempt = pipe_.try_deliver(black);
        if (attempt.status == frames::Attempt::written) {
            switch (pipe_.settle_before(deadline_ns)) {
            case frames::Handover::taken: return true;
            case frames::Handover::waiting: return not_taken();
            case frames::Handover::unread: continue; // ambxd takes it at its next opening
            }
        }
        const int64_t now_ns = frames::monotonic_ns();
        if (attempt.status != frames::Attempt::no_reader || now_ns >= deadline_ns) {
            tools::say("ambx-bridge", attempt);
            return false;
        }
        const timespec pause = frames::to_timespec(std::min(pause_ns, deadline_ns - now_ns));
        nanosleep(&pause, nullptr);
    }
}

} // namespace ambx::bridge
