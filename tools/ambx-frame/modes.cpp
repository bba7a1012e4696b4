#include "tools/ambx-frame/modes.h"

#include "frames/clock.h"
#include "frames/interruption.h"
#include "frames/output_pacing.h"
#include "frames/pacer.h"
#include "tools/ambx-frame/colour.h"
#include "tools/ambx-frame/demo.h"
#include "tools/ambx-frame/line_reader.h"
#include "tools/common/said.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ambx::frame {

using frames::Delivery;
using frames::FrameSink;
using frames::Pacer;
using protocol::Frame;
using protocol::triplet_count;

namespace {

constexpr int64_t identify_default_ns = 3 * frames::nanoseconds_per_second;
const char *const role_of_triplet[triplet_count] = {" (reaches no light)", " (C1)", " (C2)",
                                                    " (C3)", " (reaches no light)"};
constexpr int most_words = triplet_count + 1; // one more than allowed, to see too many

// What the sink had to say goes to standard error here, at the top of the run.
RunEnd ended_by(const frames::Result<Delivery> &delivery)
{
    switch (tools::said("ambx-frame", delivery)) {
    case Delivery::written:
    case Delivery::dropped: return RunEnd::done; // the run goes on without the bridge
    case Delivery::stopped: return RunEnd::stopped;
    case Delivery::failed:
    case Delivery::pending: break;
    }
    return RunEnd::pipe_failed;
}

// Says the news of a delivery that goes on, and lets it go on.
RunEnd delivered(FrameSink &sink, const Frame &frame)
{
    // The same frame is passed again until the sink reports something other than pending.
    frames::Result<Delivery> delivery = sink.deliver(frame);
    for (; delivery.status == Delivery::pending; delivery = sink.deliver(frame))
        tools::say("ambx-frame", delivery);
    return ended_by(delivery);
}

// Splits in place: the whitespace becomes terminators and the words point into `line`, so they
// last only as long as it does. Returns at most six, which stands for six or more.
int split_words(char *line, char *(&words)[most_words])
{
    int count = 0;
    for (char *c = line; *c != '\0';) {
        while (isspace(static_cast<unsigned char>(*c))) *c++ = '\0';
        if (*c == '\0') break;
        if (count == most_words) return count;
        words[count++] = c;
        while (*c != '\0' && !isspace(static_cast<unsigned char>(*c))) ++c;
    }
    return count;
}

// False, with the message printed, for a line that is no frame.
bool frame_from_line(char *line, unsigned long number, Frame &frame)
{
    char *words[most_words];
    const int count = split_words(line, words);
    // Must come before frame_from_colours(), which takes any count other than three as starting at
    // triplet 0 or 1 without checking that the words fit.
    if (count != 3 && count != triplet_count) {
        fprintf(stderr, "ambx-frame: line %lu: give 3 or 5 colours, not %d%s\n", number, count,
                count == most_words ? " or more" : "");
        return false;
    }
    const char *bad = frame_from_colours(words, count, frame);
    if (bad == nullptr) return true;
    fprintf(stderr, "ambx-frame: line %lu: bad colour \"%s\": %s\n", number, bad, colour_forms);
    return false;
}

bool blank(const char *line)
{
    for (; *line != '\0'; ++line)
        if (!isspace(static_cast<unsigned char>(*line))) return false;
    return true;
}

RunEnd run_stdin(const Options &options, FrameSink &sink)
{
    LineReader input(STDIN_FILENO);
    Pacer pacer(options.frame_period_ns);
    char *line = nullptr;
    // Blank lines are skipped but still counted, so the number in a message matches the line in
    // the input.
    for (unsigned long number = 1;; ++number) {
        switch (input.next(line)) {
        case LineStatus::line: break;
        case LineStatus::end: return RunEnd::done;
        case LineStatus::stopped: return RunEnd::stopped;
        case LineStatus::too_long:
            fprintf(stderr, "ambx-frame: line %lu is too long\n", number);
            return RunEnd::bad_input;
        case LineStatus::failed:
            perror("ambx-frame: reading standard input");
            return RunEnd::bad_input;
        }
        if (blank(line)) continue;
        Frame frame;
        // Parsed before the wait, so a bad line ends the run at once and does not use up a turn.
        if (!frame_from_line(line, number, frame)) return RunEnd::bad_input;
        if (!pacer.wait_turn()) return RunEnd::stopped;
        const RunEnd end = delivered(sink, frame);
        if (end != RunEnd::done) return end;
    }
}

// Signs off at the end of --seconds: the lights off, or the bridge's next
// sender.
RunEnd run_demo(const Options &options, FrameSink &sink)
{
    Pacer pacer(options.frame_period_ns);
    for (;;) {
        if (!pacer.wait_turn()) return RunEnd::stopped;
        // A negative `run_ns` means no time limit. The check follows the wait, so no frame is sent
        // once the time is up.
        if (options.run_ns >= 0 && pacer.elapsed_ns() >= options.run_ns)
            return ended_by(sink.sign_off(false));
        const RunEnd end = delivered(sink, demo_frame(pacer.elapsed_ns() / 1'000'000));
        if (end != RunEnd::done) return end;
    }
}

RunEnd light_each_alone(const Options &options, FrameSink &sink, Pacer &pacer)
{
    for (int t = options.first_triplet; t <= options.last_triplet; ++t) {
        if (!pacer.wait_turn()) return RunEnd::stopped;
        // A new frame is black, so only the triplet set next is lit, in its colour from the
        // options.
        Frame alone;
        alone.set_triplet(t, options.frame.triplet(t));
        const RunEnd end = delivered(sink, alone);
        if (end != RunEnd::done) return end;
        printf("ambx-frame: only triplet %d lit%s\n", t, role_of_triplet[t]);
        fflush(stdout);
    }
    // One more turn gives the last triplet its full time before the sign-off.
    return pacer.wait_turn() ? ended_by(sink.sign_off(false)) : RunEnd::stopped;
}

RunEnd run_identify(const Options &options, FrameSink &sink)
{
    // The time is shared equally: triplets 1 to 3 are three steps, so the default of 3 s gives
    // each 1 s. The last triplet must not be below the first, as the number of steps is a divisor.
    const int steps = options.last_triplet - options.first_triplet + 1;
    const int64_t run_ns = options.run_ns >= 0 ? options.run_ns : identify_default_ns;
    Pacer pacer(run_ns / steps);
    return light_each_alone(options, sink, pacer);
}

// With --seconds one frame holds its place that long, sent again at every
// source's keep-alive, and is then signed off like the other timed modes.
RunEnd run_hold(const Options &options, FrameSink &sink)
{
    const int64_t end_ns = frames::monotonic_ns() + options.run_ns;
    for (int64_t turn_ns = frames::monotonic_ns();;
         turn_ns += frames::OutputPacing::keep_alive_ns) {
        // Sleeps to the next keep-alive or the end, whichever is sooner, so the hold ends on time
        // between two keep-alives. Turns are counted from the start and not from each delivery, so
        // delays do not add up.
        if (!frames::sleep_until(std::min(turn_ns, end_ns))) return RunEnd::stopped;
        if (frames::monotonic_ns() >= end_ns) return ended_by(sink.sign_off(false));
        const RunEnd end = delivered(sink, options.frame);
        if (end != RunEnd::done) return end;
    }
}

RunEnd run_chosen_mode(const Options &options, FrameSink &sink)
{
    switch (options.mode) {
    case Mode::single:
        // A negative `run_ns` means one frame without a hold: it is delivered once and not signed
        // off.
        if (options.run_ns >= 0) return run_hold(options, sink);
        return delivered(sink, options.frame);
    case Mode::stdin_lines: return run_stdin(options, sink);
    case Mode::demo: return run_demo(options, sink);
    case Mode::identify: return run_identify(options, sink);
    }
    return RunEnd::bad_input;
}

} // namespace

// A stop signal turns off what the run lit (or leaves the bridge's list), even
// when the pipe's reader is between two openings right then.
RunEnd run_mode(const Options &options, FrameSink &sink)
{
    const RunEnd end = run_chosen_mode(options, sink);
    // A run that ended by itself needs nothing more here, and one that wrote no frame has lit
    // nothing to turn off.
    if (end != RunEnd::stopped || sink.frames_written() == 0) return end;
    // A sign-off that fails replaces the stop as the result; otherwise the run still reports that
    // it was stopped.
    return ended_by(sink.sign_off(true)) == RunEnd::pipe_failed ? RunEnd::pipe_failed : end;
}

} // namespace ambx::frame
