#include "tools/ambx-grab/grab_loop.h"

#include "frames/clock.h"
#include "frames/colour_stage.h"
#include "frames/interruption.h"
#include "frames/output_pacing.h"
#include "tools/ambx-grab/delay_line.h"
#include "tools/ambx-grab/picture_analyser.h"
#include "tools/ambx-grab/smoother.h"

#include <algorithm>
#include <cstdio>

namespace ambx::grab {
namespace {

using frames::monotonic_ns;

RunEnd ended_by(frames::Delivery delivery)
{
    switch (delivery) {
    case frames::Delivery::written:
    case frames::Delivery::dropped: return RunEnd::done; // the grab goes on without the bridge
    case frames::Delivery::stopped: return RunEnd::stopped;
    case frames::Delivery::failed:
    case frames::Delivery::pending: break; // FrameOutput goes on while pending
    }
    return RunEnd::pipe_failed;
}

// Grabs are at least a grab period apart, so a delay holds at most this many
// sets of colours.
size_t delay_capacity(const Options &options)
{
    return static_cast<size_t>(options.delay_ns / options.grab_period_ns) + 2;
}

// A blocking grab that the wake-up timer ends at `wake_ns` (if ever).
// Without the timer the grab could block past every frame due, and past a
// stop: the grab fails instead.
GrabResult grab_until(PictureSource &source, Picture &picture, int64_t wake_ns)
{
    if (wake_ns != frames::never && !frames::arm_wakeup(wake_ns)) {
        fputs("ambx-grab: cannot arm its wake-up timer, without which a grab may wait for ever\n",
              stderr);
        return GrabResult::failed;
    }
    const GrabResult result = source.grab(picture);
    frames::disarm_wakeup();
    return result;
}

class GrabLoop {
  public:
    GrabLoop(const Options &options, PictureSource &source, FrameOutput &output)
        : options_(options), source_(source), output_(output), analyser_(options.analyser),
          stage_(options.calibration), smoother_(options.smooth_ns),
          delay_(options.delay_ns, delay_capacity(options))
    {
    }

    RunEnd run();

  private:
    int64_t next_wake_ns() const { return std::min(delay_.due_ns(), pacing_.due_ns()); }
    void accept_picture(const Picture &picture, int64_t now_ns);
    RunEnd write_due();
    RunEnd wait_and_write(int64_t until_ns);
    RunEnd finish(RunEnd end);
    RunEnd sign_off_after_stop();

    const Options &options_;
    PictureSource &source_;
    FrameOutput &output_;
    PictureAnalyser analyser_;
    frames::ColourStage stage_;
    Smoother smoother_;
    DelayLine delay_;
    frames::OutputPacing pacing_;
};

void GrabLoop::accept_picture(const Picture &picture, int64_t now_ns)
{
    const protocol::Colours seen = analyser_.analyse(picture, now_ns);
    delay_.push(stage_.apply(smoother_.follow(seen, now_ns)), now_ns);
}

// Moves colours whose delay is over into the pacing, and writes a frame if
// one is due.
RunEnd GrabLoop::write_due()
{
    const int64_t now = monotonic_ns();
    protocol::Colours released;
    while (delay_.pop_due(now, released)) pacing_.set_latest(released);
    if (!pacing_.due(now)) return RunEnd::done;
    return ended_by(output_.write(pacing_.mark_written(now)));
}

RunEnd GrabLoop::wait_and_write(int64_t until_ns)
{
    if (!frames::sleep_until(std::min(until_ns, next_wake_ns()))) return RunEnd::stopped;
    return write_due();
}

// A grab that the wake-up ended midway goes on where it stopped, without
// waiting for the next turn again.
RunEnd GrabLoop::run()
{
    int64_t next_grab_ns = 0;
    bool midway = false;
    for (;;) {
        RunEnd end = write_due();
        if (end == RunEnd::done && frames::stop_requested()) end = RunEnd::stopped;
        if (end != RunEnd::done) return finish(end);
        const int64_t now = monotonic_ns();
        if (!midway && now < next_grab_ns) {
            end = wait_and_write(next_grab_ns);
            if (end != RunEnd::done) return finish(end);
            continue;
        }
        if (!midway) next_grab_ns = now + options_.grab_period_ns;
        Picture picture;
        const GrabResult result = grab_until(source_, picture, next_wake_ns());
        midway = result == GrabResult::idle;
        switch (result) {
        case GrabResult::idle:
        case GrabResult::skipped: continue;
        case GrabResult::end: return finish(RunEnd::done);
        case GrabResult::failed: return finish(RunEnd::source_failed);
        case GrabResult::picture: accept_picture(picture, monotonic_ns()); break;
        }
    }
}

// What is held still goes out on time, then the output signs off (one black
// frame, or leaving the bridge), so that the lights do not stay on a picture
// that is gone.
RunEnd GrabLoop::finish(RunEnd end)
{
    if (end == RunEnd::pipe_failed) return end;
    if (end == RunEnd::stopped) return sign_off_after_stop();
    // A source that failed before its first picture has shown nothing.
    const bool shown = pacing_.ever_written() || pacing_.pending() || !delay_.empty();
    if (end == RunEnd::source_failed && !shown) return end;
    while (!delay_.empty() || pacing_.pending()) {
        const RunEnd written = wait_and_write(frames::never);
        if (written == RunEnd::stopped) return sign_off_after_stop();
        if (written != RunEnd::done) return written;
    }
    if (options_.keep) return end;
    if (!frames::sleep_until(pacing_.written_ns() + frames::OutputPacing::shortest_gap_ns))
        return sign_off_after_stop();
    const RunEnd written = ended_by(output_.sign_off(false));
    if (written == RunEnd::stopped) return sign_off_after_stop();
    return written == RunEnd::done ? end : written;
}

// A stop drops what is held, but not the sign-off: a pipe's reader may be
// between two openings right then, so the black frame is waited for as any
// frame is.
RunEnd GrabLoop::sign_off_after_stop()
{
    if (options_.keep || !pacing_.ever_written()) return RunEnd::stopped;
    const frames::Delivery black = output_.sign_off(true);
    return black == frames::Delivery::failed ? RunEnd::pipe_failed : RunEnd::stopped;
}

// A source may never give a picture (a restored screen cast of a still
// screen sends none until something moves): the wait for it ends at --wait.
GrabResult first_picture(const Options &options, PictureSource &source, Picture &picture)
{
    const int64_t give_up_ns = monotonic_ns() + options.wait_ns;
    while (!frames::stop_requested()) {
        const GrabResult result = grab_until(source, picture, give_up_ns);
        if (result != GrabResult::idle && result != GrabResult::skipped) return result;
        if (monotonic_ns() >= give_up_ns) {
            fprintf(stderr, "ambx-grab: no picture came within %g s (--wait)\n",
                    static_cast<double>(options.wait_ns) / frames::nanoseconds_per_second);
            return GrabResult::failed;
        }
        if (result == GrabResult::skipped)
            frames::sleep_until(std::min(monotonic_ns() + options.grab_period_ns, give_up_ns));
    }
    return GrabResult::idle;
}

} // namespace

RunEnd run_grab(const Options &options, PictureSource &source, FrameOutput &output)
{
    GrabLoop loop(options, source, output);
    return loop.run();
}

RunEnd run_once(const Options &options, PictureSource &source, FrameOutput &output)
{
    Picture picture;
    const GrabResult result = first_picture(options, source, picture);
    if (result == GrabResult::idle) return RunEnd::stopped;
    if (result == GrabResult::failed) return RunEnd::source_failed;
    if (result == GrabResult::end) {
        fputs("ambx-grab: the source ended before its first picture\n", stderr);
        return RunEnd::source_failed;
    }
    PictureAnalyser analyser(options.analyser);
    const protocol::Colours colours =
        frames::ColourStage(options.calibration).apply(analyser.analyse(picture, monotonic_ns()));
    // Printed for people beside the frame; with --dry-run the print is the output.
    if (!options.dry_run) print_colours(colours, stdout);
    return ended_by(output.write(colours));
}

} // namespace ambx::grab
