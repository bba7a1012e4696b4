// What each mode of ambx-frame writes, and when.
#pragma once

#include "frames/frame_sink.h"
#include "tools/ambx-frame/options.h"

namespace ambx::frame {

enum class RunEnd { done, bad_input, pipe_failed, stopped };

RunEnd run_mode(const Options &options, frames::FrameSink &sink);

} // namespace ambx::frame
