// ambxd: drives the lights of an amBX controller from colour frames written
// into a named pipe.
#include "driver/ambx.h"
#include "fader/fader.h"
#include "daemon/handoff.h"
#include "daemon/options.h"
#include "daemon/pipe_loop.h"
#include "daemon/reconnect.h"
#include "daemon/settings.h"
#include "daemon/stop_signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int light_count = 5;

[[noreturn]] void shutdown()
{
    puts("Pipe nicht gefunden, schalte aus!");
    // The driver takes no lock: the reconnect watch and then the fader must
    // be done with it before the main thread sends.
    stop_reconnect_watch();
    stop_fader();
    for (int address = 0; address < light_count; ++address)
        ambx_set_light_color(active_controller, address, 0);
    ambx_close(active_controller);
    exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    // Line by line even into a pipe or a journal, so progress shows as it happens.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // A reader of the messages that goes away (ambxd | head) must not end the
    // daemon with the lights on: a message that cannot be written is lost,
    // nothing else changes.
    signal(SIGPIPE, SIG_IGN);

    if (scan_options(argc, argv) == OptionScan::help_shown) return 0;
    handoff_init();

    ambx_init();
    printf("Anzahl Controller: %i\n", ambx_controller_count());

    active_controller = 0;
    if (ambx_open(active_controller) < 0) {
        printf("ambx_open(%d) failed.\n", active_controller);
        return -1;
    }
    // ISO-8859-1, as every message: the O with diaeresis is the one byte 0xD6.
    puts("\xD6"
         "ffne pipe .....");
    // Without its thread the fader would swallow every frame: send them directly instead.
    if (fader_switch && start_fader() != 0) fader_switch = false;

    if (reconnect_switch) start_reconnect_watch();

    install_stop_signals();
    pass_counter = 0;
    run_pipe_loop();
    cancel_stop_retry();
    shutdown();
}
