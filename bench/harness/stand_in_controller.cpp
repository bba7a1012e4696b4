/*
 * Points file descriptor 1 at /dev/null around the driver's start, then puts it back.
 */
#include "bench/harness/stand_in_controller.h"

#include "driver/ambx.h"
#include "handoff/handoff.h"
#include "daemon/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace ambx::bench {

void open_stand_in_controller()
{
    static bool opened = false;
    if (opened) return;
    opened = true;

    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);

    handoff_init();
    ambx_init();
    active_controller = 0;
    ambx_open(active_controller);

    // Flushed while descriptor 1 is still /dev/null; left buffered, the driver's lines would come
    // out after the restore.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

} // namespace ambx::bench
