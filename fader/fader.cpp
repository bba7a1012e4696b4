#include "fader/fader.h"

#include "driver/ambx.h"
#include "fader/fade.h"
#include "handoff/handoff.h"
#include "protocol/pipe_protocol.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr long ns_per_second = 1'000'000'000;
constexpr uint32_t channel_count = 3 * target_slot_count;
constexpr int priority_step = 10;

using ambx::protocol::fader_light_order;
using ambx::protocol::light_count;

// Written by start_fader before the thread exists, read by the thread only.
fader_settings settings = {0, 1, false};

struct thread_handle {
    pthread_t thread;
    bool created;
};
thread_handle fader_handle = {};

// Allocated by start_fader before the thread exists, so that a failed
// allocation is known while the daemon can still fall back to direct mode.
// From the thread's creation to its end it is the thread's alone.
fade_state fader_fade;

// What the thread remembers between ticks.
struct thread_memory {
    uint32_t last_sent[target_slot_count]; // colour last handed to the driver, per slot
    uint32_t seen_generation;              // fader_generation of the targets being faded to
    uint32_t seen_returns;                 // controller_returns (-r) when last looked at
};

uint32_t shown_colour(int slot)
{
    const uint8_t *rgb = fader_fade.current + 3 * slot;
    return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

void send_changed_lights(thread_memory &memory)
{
    for (int slot = 0; slot < target_slot_count; ++slot) {
        const uint32_t colour = shown_colour(slot);
        if (colour == memory.last_sent[slot]) continue;
        const int result =
            ambx_set_light_color(settings.controller, fader_light_order[slot], colour);
        memory.last_sent[slot] = colour;
        if (settings.stop_sending_when_gone && controller_gone(result)) {
            pthread_mutex_lock(&fader_lock);
            mark_controller_lost();
            pthread_mutex_unlock(&fader_lock);
            return;
        }
    }
}

// Under fader_lock. A controller that came back (-r) shows nothing: every
// light fades from dark to the latest targets.
void fade_in_again(thread_memory &memory, uint32_t now)
{
    memory.seen_returns = controller_returns;
    for (uint32_t &sent : memory.last_sent) sent = 0;
    memset(fader_fade.current, 0, channel_count);
    fade_start(&fader_fade, now, now + static_cast<uint32_t>(settings.speed_ms));
}

// Under fader_lock.
void unpack_targets(uint8_t *channels)
{
    for (int slot = 0; slot < target_slot_count; ++slot) {
        channels[3 * slot] = static_cast<uint8_t>(fader_targets[slot] >> 16);
        channels[3 * slot + 1] = static_cast<uint8_t>(fader_targets[slot] >> 8);
        channels[3 * slot + 2] = static_cast<uint8_t>(fader_targets[slot]);
    }
}

// Under fader_lock.
void take_over(uint32_t now)
{
    uint8_t next[channel_count];
    unpack_targets(next);
    // The running fade already goes there. Restarting it would hold the lights
    // still for as long as a source repeats its frame every tick.
    if (memcmp(next, fader_fade.target, channel_count) == 0) return;
    // The new fade sets out from where the running one stands now, not from
    // the last tick's colours: a take-over every tick must still move the lights.
    fade_update(&fader_fade, now);
    memcpy(fader_fade.target, next, channel_count);
    fade_start(&fader_fade, now, now + static_cast<uint32_t>(settings.speed_ms));
}

// Returns whether the controller is lost (-r): nothing is sent to it then.
bool publish_deadline(const timespec &deadline)
{
    pthread_mutex_lock(&fader_lock);
    fader_deadline = deadline;
    const bool lost = controller_lost;
    pthread_mutex_unlock(&fader_lock);
    return lost;
}

void tick(thread_memory &memory)
{
    // Yields to the main thread and to other processes; Linux caps the value
    // after two ticks, and the nice value is this thread's alone.
    [[maybe_unused]] const int priority = nice(priority_step);

    // Taken before the sends, so that their time counts within the tick.
    const timespec deadline = fader_tick_deadline(handoff_now());
    if (!publish_deadline(deadline)) send_changed_lights(memory);

    pthread_mutex_lock(&fader_lock);
    handoff_wait_until(deadline);
    const uint32_t now = now_ms();
    if (fader_generation != memory.seen_generation) {
        memory.seen_generation = fader_generation;
        take_over(now);
    }
    if (controller_returns != memory.seen_returns) fade_in_again(memory, now);
    pthread_mutex_unlock(&fader_lock);

    fade_update(&fader_fade, now);
}

thread_memory set_up()
{
    thread_memory memory = {};
    // One behind, so that the first tick takes over whatever the targets hold.
    pthread_mutex_lock(&fader_lock);
    memory.seen_generation = fader_generation - 1;
    memory.seen_returns = controller_returns;
    pthread_mutex_unlock(&fader_lock);
    const uint32_t now = now_ms();
    fade_start(&fader_fade, now, now);
    return memory;
}

// Every light, whatever it was last sent, in plain address order.
void switch_off()
{
    for (int address = 0; address < light_count; ++address)
        ambx_set_light_color(settings.controller, address, 0);
}

void *fader_thread_main(void *)
{
    thread_memory memory = set_up();
    while (!fader_stop.load()) tick(memory);
    switch_off();
    fade_free(&fader_fade);
    return nullptr;
}

// Signals belong to the main thread: a stop signal must interrupt its blocked
// open. A thread inherits its creator's signal mask, so the fader is born with
// every signal blocked, and none can reach it before it could block them.
int create_thread_deaf_to_signals()
{
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const int result = pthread_create(&fader_handle.thread, nullptr, fader_thread_main, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

int create_fader()
{
    if (fade_init(&fader_fade, channel_count) != 0) return ENOMEM;
    const int result = create_thread_deaf_to_signals();
    if (result != 0) fade_free(&fader_fade);
    return result;
}

} // namespace

timespec fader_tick_deadline(const timespec &now)
{
    timespec deadline = now;
    deadline.tv_nsec += ambx::protocol::reader_tick_ns;
    if (deadline.tv_nsec >= ns_per_second) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= ns_per_second;
    }
    return deadline;
}

int start_fader(const fader_settings &given)
{
    settings = given;
    fader_stop.store(false);
    const int result = create_fader();
    fader_handle.created = result == 0;
    if (result != 0)
        fputs("Fehler beim Starten des Fader-Threads!\n", stderr);
    else
        puts("Fader-Thread gestartet!");
    return result;
}

void stop_fader()
{
    if (!fader_handle.created) return;
    fader_stop.store(true);
    pthread_join(fader_handle.thread, nullptr);
    fader_handle.created = false;
}
