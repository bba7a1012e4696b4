// The daemon's steady state: one colour frame per opening of the pipe, sent
// to the lights at once or handed to the fader thread.
#pragma once

#include <cstdint>
#include <sys/types.h>

#include "daemon/frame.h"

constexpr const char *pipe_path = "/tmp/AMBXPIPE";

extern uint32_t pass_counter;

// Returns when the pipe cannot be opened, or a stop signal arrived.
void run_pipe_loop();

// What one pass does with what its read delivered: `received` bytes of
// `frame` (fewer than a frame, or a failed read, decode nothing).
void take_frame(const uint8_t (&frame)[frame_size], ssize_t received);
