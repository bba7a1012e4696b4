#include "daemon/pipe_loop.h"

#include "driver/ambx.h"
#include "daemon/handoff.h"
#include "daemon/settings.h"
#include "daemon/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

uint32_t pass_counter = 0;

namespace {

void send_to_lights(const FrameColours &colours)
{
    const uint32_t by_address[] = {colours.c1, colours.c2, colours.c1, colours.c3, colours.c2};
    for (int address = 0; address < 5; ++address)
        ambx_set_light_color(active_controller, address, by_address[address]);
}

// The fader sends slot i to light {0, 2, 3, 4, 1}[i].
void hand_to_fader(const FrameColours &colours)
{
    const uint32_t by_slot[target_slot_count] = {colours.c1, colours.c2, colours.c1, colours.c3,
                                                 colours.c2};
    for (int slot = 0; slot < target_slot_count; ++slot) fader_targets[slot] = by_slot[slot];
    ++fader_generation;
}

// One open, one read, one close: a frame source writes one frame per opening,
// and whatever it writes beyond the first frame goes with the close.
bool read_one_frame(uint8_t (&frame)[frame_size], ssize_t &received)
{
    const int fd = open(pipe_path, O_RDONLY);
    if (fd < 0) return false;
    received = read(fd, frame, frame_size);
    close(fd);
    return true;
}

} // namespace

void take_frame(const uint8_t (&frame)[frame_size], ssize_t received)
{
    pthread_mutex_lock(&fader_lock);
    // Waiting out the fader's tick paces the hand-offs to at most one per tick.
    const timespec deadline = fader_deadline;
    handoff_wait_until(deadline);
    // A short frame would be decoded from bytes of an earlier pass: skip it,
    // and the lights keep their colours.
    if (received == static_cast<ssize_t>(frame_size)) {
        const FrameColours colours = decode_frame(frame);
        if (fader_switch)
            hand_to_fader(colours);
        else
            send_to_lights(colours);
    }
    pthread_mutex_unlock(&fader_lock);
}

void run_pipe_loop()
{
    uint8_t frame[frame_size];
    while (!stop_requested()) {
        ssize_t received = 0;
        if (!read_one_frame(frame, received)) return;
        if (debug_switch) printf("Durchlauf Nr.: %u\n", ++pass_counter);
        take_frame(frame, received);
    }
}
