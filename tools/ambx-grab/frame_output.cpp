/*
 * Sends each set of colours to a frame sink or, when there is none, prints it as text. The choice
 * is made once, at construction; from then on a null sink_ means printing. Both ways answer with a
 * Delivery, so the caller handles a closed standard output like a stopped sink.
 */
#include "tools/ambx-grab/frame_output.h"

#include "protocol/pipe_protocol.h"
#include "frames/frame_pipe.h"
#include "frames/light_server_client.h"
#include "tools/common/said.h"

#include <cerrno>
#include <cstring>

namespace ambx::grab {
namespace {

// Only --once waits for the bridge: a grab that runs on goes on without it.
std::unique_ptr<frames::FrameSink> sink_for(const Options &options)
{
    // Tested first, so a dry run creates no sink even with the bridge on.
    if (options.dry_run) return nullptr;
    if (options.bridge.on)
        return std::make_unique<frames::LightServerClient>(
            options.bridge, options.once ? options.wait_ns : frames::LightServerClient::runs_on);
    return std::make_unique<frames::FramePipe>(options.pipe_path, options.wait_ns);
}

} // namespace

bool print_colours(const protocol::Colours &colours, FILE *out)
{
    for (size_t t = 0; t < colours.size(); ++t)
        fprintf(out, "%02X%02X%02X%c", colours[t].red, colours[t].green, colours[t].blue,
                t + 1 < colours.size() ? ' ' : '\n');
    // Output may be buffered, so a write error can surface only at the flush; ferror also catches
    // an earlier fprintf that failed.
    return fflush(out) == 0 && ferror(out) == 0;
}

FrameOutput::FrameOutput(const Options &options) : sink_(sink_for(options)) {}

frames::Delivery FrameOutput::write(const protocol::Colours &colours)
{
    if (sink_ != nullptr) {
        const protocol::Frame frame = protocol::frame_of(colours);
        frames::Result<frames::Delivery> delivery = sink_->deliver(frame);
        // Offers the same frame again while it is pending; the final result leaves the loop unsaid
        // and is said below.
        for (; delivery.status == frames::Delivery::pending; delivery = sink_->deliver(frame))
            tools::say("ambx-grab", delivery);
        return tools::said("ambx-grab", delivery);
    }
    return print(colours);
}

frames::Delivery FrameOutput::sign_off(bool stopped)
{
    if (sink_ != nullptr) return tools::said("ambx-grab", sink_->sign_off(stopped));
    return print(protocol::Colours{});
}

frames::Delivery FrameOutput::print(const protocol::Colours &colours)
{
    if (print_colours(colours, stdout)) {
        ++printed_;
        return frames::Delivery::written;
    }
    // Relies on errno from print_colours, so no call may come between.
    if (errno == EPIPE) return frames::Delivery::stopped;
    fprintf(stderr, "ambx-grab: cannot write to standard output: %s\n", strerror(errno));
    return frames::Delivery::failed;
}

unsigned long FrameOutput::frames_written() const
{
    return sink_ != nullptr ? sink_->frames_written() : printed_;
}

} // namespace ambx::grab
