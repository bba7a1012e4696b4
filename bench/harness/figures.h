// What the measurements found, by name; the table pairs each figure with its
// floor. A figure that could not be measured is simply absent.
#pragma once

#include <map>
#include <string>

namespace ambx::bench {

using Figures = std::map<std::string, double>;

// Where the programs under measurement are, fixed when the bench is built.
struct Programs {
    const char *ambxd;            // ambxd as it ships
    const char *ambxd_stub;       // ambxd linked with the USB stand-in
    const char *fifo_reader;      // floor of a frame's latency
    const char *tick_loop;        // floor of the fader's idle cost
    const char *libusb_idle;      // floor of memory and size
    const char *shipped_binaries; // "name=path,name=path"
    const char *ambx_virtual;     // the USB emulation
    const char *bridge;           // ambx-bridge as it ships
    const char *udp_to_fifo;      // floor of the bridge
    const char *accept_close;     // floor of the bridge's light server
    const char *grab;             // ambx-grab as it ships
    const char *picture_to_fifo;  // floor of ambx-grab
};

void measure_pass_cost(Figures &figures);
void measure_micro(Figures &figures);
void measure_latency(const Programs &programs, Figures &figures);
void measure_fader_idle(const Programs &programs, Figures &figures);
void measure_tick_accuracy(const Programs &programs, Figures &figures);
void measure_memory(const Programs &programs, Figures &figures);
void measure_bridge(const Programs &programs, Figures &figures);
void measure_bridge_http(const Programs &programs, Figures &figures);
void measure_grab(const Programs &programs, Figures &figures);
void measure_pipewire(const Programs &programs, Figures &figures);

} // namespace ambx::bench
