// ambxd: drives the lights of an amBX controller from colour frames written
// into a named pipe.
#include "daemon/lifecycle.h"
#include "daemon/options.h"
#include "daemon/pipe_loop.h"
#include "daemon/stop_signals.h"

int main(int argc, char **argv)
{
    prepare_output();
    if (scan_options(argc, argv) == OptionScan::help_shown) return 0;
    if (!start_up()) return -1;

    pass_counter = 0;
    run_pipe_loop();
    cancel_stop_retry();
    shut_down();
    return 0;
}
