// What each mode of ambx-frame writes, and when.
#pragma once

#include "tools/ambx-frame/frame_pipe.h"
#include "tools/ambx-frame/options.h"

namespace ambx_frame {

enum class RunEnd { done, bad_input, pipe_failed, stopped };

RunEnd run_mode(const Options &options, FramePipe &pipe);

} // namespace ambx_frame
