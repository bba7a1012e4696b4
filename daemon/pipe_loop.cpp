#include "daemon/pipe_loop.h"

#include "driver/ambx.h"
#include "handoff/handoff.h"
#include "daemon/settings.h"
#include "daemon/stop_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

uint32_t pass_counter = 0;

namespace {

// The colours of the latest whole frame in direct mode, for a controller that
// comes back (-r); under fader_lock.
FrameColours latest_colours = {0, 0, 0};

// Under fader_lock. With -r a controller that has gone is not sent to until
// the reconnect watch has it back; without, every send is made, whatever the
// one before returned.
void send_to_lights(const FrameColours &colours)
{
    latest_colours = colours;
    using ambx::protocol::direct_triplet_of_light;
    for (int address = 0; address < ambx::protocol::light_count && !controller_lost; ++address) {
        const uint32_t colour = colours.of_triplet(direct_triplet_of_light[address]);
        const int result = ambx_set_light_color(active_controller, address, colour);
        if (reconnect_switch && controller_gone(result)) mark_controller_lost();
    }
}

// One open, one read, one close: a frame source writes one frame per opening.
// Bytes beyond the frame stay in the pipe while a writer still holds it open,
// and the next opening reads them; they are gone once every end is closed.
PipeOpening read_one_frame(const char *path, uint8_t (&frame)[frame_size])
{
    PipeOpening opening{false, false, 0};
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return opening;
    opening.opened = true;
    struct stat status;
    opening.fifo = fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
    opening.received = read(fd, frame, frame_size);
    close(fd);
    return opening;
}

} // namespace

void show_latest_frame_again() { send_to_lights(latest_colours); }

void take_frame(const uint8_t (&frame)[frame_size], ssize_t received)
{
    HandoffTurn turn;
    // A short frame would be decoded from bytes of an earlier pass: skip it,
    // and the lights keep their colours.
    if (received != static_cast<ssize_t>(frame_size)) return;
    const FrameColours colours = decode_frame(frame);
    if (!fader_switch) return send_to_lights(colours);
    uint32_t by_slot[target_slot_count];
    for (int slot = 0; slot < target_slot_count; ++slot)
        by_slot[slot] = colours.of_triplet(ambx::protocol::fader_triplet_of_slot[slot]);
    turn.hand_over(by_slot);
}

bool paced_by_writer(const PipeOpening &opening) { return opening.fifo && opening.received > 0; }

void pause_one_tick()
{
    const timespec tick = {0, ambx::protocol::reader_tick_ns};
    nanosleep(&tick, nullptr);
}

void run_pipe_loop_on(const char *path, void (*pause)())
{
    uint8_t frame[frame_size];
    while (!stop_requested()) {
        const PipeOpening opening = read_one_frame(path, frame);
        if (!opening.opened) return;
        if (debug_switch) printf("Durchlauf Nr.: %u\n", ++pass_counter);
        take_frame(frame, opening.received);
        // Bounds the pace at about 80 passes, 400 reports, a second, whatever
        // sits at the path; a regular file still shows its frame pass after pass.
        if (!paced_by_writer(opening)) pause();
    }
}

void run_pipe_loop() { run_pipe_loop_on(pipe_path, pause_one_tick); }
