// ambx-grab's steady state: pictures at the grab rate, each turned into
// colours that go through smoothing, the colour stage and the delay, and
// out into the pipe at the pace every frame source keeps.
#pragma once

#include "tools/ambx-grab/frame_output.h"
#include "tools/ambx-grab/options.h"
#include "tools/ambx-grab/picture_source.h"

namespace ambx::grab {

enum class RunEnd { done, source_failed, pipe_failed, stopped };

// Until the source ends or fails or a stop signal comes; then the lights go
// black unless --keep.
RunEnd run_grab(const Options &options, PictureSource &source, FrameOutput &output);

// --once: one picture, its colours on standard output and, without
// --dry-run, in one frame.
RunEnd run_once(const Options &options, PictureSource &source, FrameOutput &output);

} // namespace ambx::grab
