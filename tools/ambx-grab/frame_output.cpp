#include "tools/ambx-grab/frame_output.h"

#include "frames/frame.h"
#include "frames/output_pacing.h"

namespace ambx::grab {

void print_colours(const frames::Colours &colours, FILE *out)
{
    for (size_t t = 0; t < colours.size(); ++t)
        fprintf(out, "%02X%02X%02X%c", colours[t].red, colours[t].green, colours[t].blue,
                t + 1 < colours.size() ? ' ' : '\n');
    fflush(out);
}

// Frames are at least the pacing's gap apart; half of it leaves the reader
// ample time to close one opening before the next.
FrameOutput::FrameOutput(const Options &options)
    : dry_run_(options.dry_run), pipe_("ambx-grab", options.pipe_path, options.wait_ns,
                                       frames::OutputPacing::shortest_gap_ns / 2)
{
}

frames::Delivery FrameOutput::write(const frames::Colours &colours)
{
    if (!dry_run_) return pipe_.deliver(frames::frame_of(colours));
    print_colours(colours, stdout);
    ++printed_;
    return frames::Delivery::written;
}

frames::Delivery FrameOutput::write_last(const frames::Colours &colours)
{
    if (!dry_run_) return pipe_.deliver_last(frames::frame_of(colours));
    print_colours(colours, stdout);
    ++printed_;
    return frames::Delivery::written;
}

unsigned long FrameOutput::frames_written() const
{
    return dry_run_ ? printed_ : pipe_.frames_written();
}

} // namespace ambx::grab
