#include "daemon/lifecycle.h"

#include "handoff/handoff.h"
#include "daemon/reconnect.h"
#include "daemon/settings.h"
#include "daemon/stop_signals.h"
#include "driver/ambx.h"
#include "fader/fader.h"

#include <csignal>
#include <cstdio>

namespace {

constexpr int light_count = 5;

} // namespace

void prepare_output()
{
    // Line by line even into a pipe or a journal, so progress shows as it happens.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // A reader of the messages that goes away (ambxd | head) must not end the
    // daemon with the lights on: a message that cannot be written is lost,
    // nothing else changes.
    signal(SIGPIPE, SIG_IGN);
}

void start_fader_or_send_directly()
{
    if (!fader_switch) return;
    const fader_settings settings = {active_controller, fader_speed, reconnect_switch};
    // Without its thread the fader would swallow every frame.
    if (start_fader(settings) != 0) fader_switch = false;
}

bool start_up()
{
    handoff_init();
    ambx_init();
    printf("Anzahl Controller: %i\n", ambx_controller_count());

    active_controller = 0;
    if (ambx_open(active_controller) < 0) {
        printf("ambx_open(%d) failed.\n", active_controller);
        return false;
    }
    // Once this message is out, a stop signal takes the normal shutdown: a
    // signal sent on seeing it must not find the default action still there.
    install_stop_signals();
    // ISO-8859-1, as every message: the O with diaeresis is the one byte 0xD6.
    puts("\xD6"
         "ffne pipe .....");
    start_fader_or_send_directly();
    if (reconnect_switch) start_reconnect_watch();
    return true;
}

void shut_down()
{
    puts("Pipe nicht gefunden, schalte aus!");
    // The driver takes no lock: the reconnect watch and then the fader must
    // be done with it before the main thread sends.
    stop_reconnect_watch();
    stop_fader();
    for (int address = 0; address < light_count; ++address)
        ambx_set_light_color(active_controller, address, 0);
    ambx_close(active_controller);
}
