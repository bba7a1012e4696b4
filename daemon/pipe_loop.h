// The daemon's steady state: one colour frame per opening of the pipe, sent
// to the lights at once or handed to the fader thread.
#pragma once

#include <cstdint>
#include <sys/types.h>

#include "daemon/frame.h"

using ambx::protocol::pipe_path;

extern uint32_t pass_counter;

// Returns when the pipe cannot be opened, or a stop signal arrived.
void run_pipe_loop();

// The loop on `path`, calling `pause` after each pass that its writer did not
// pace (see paced_by_writer).
void run_pipe_loop_on(const char *path, void (*pause)());

// What one opening of the path gave.
struct PipeOpening {
    bool opened;
    bool fifo;        // a named pipe, not a file, directory or device
    ssize_t received; // what the one read returned
};

// A FIFO's open and read wait for its writer. Anything else at the path (a
// regular file, a directory, a link to /dev/zero), or an opening that gave
// nothing, returns at once, and the next pass would follow without a pause.
bool paced_by_writer(const PipeOpening &opening);

// One fader tick; a stop signal cuts it short.
void pause_one_tick();

// Direct mode, with fader_lock held: sends the latest frame's colours again,
// to a controller that has come back.
void show_latest_frame_again();

// What one pass does with what its read delivered: `received` bytes of
// `frame` (fewer than a frame, or a failed read, decode nothing).
void take_frame(const uint8_t (&frame)[frame_size], ssize_t received);
