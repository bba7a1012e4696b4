/*
 * Defaults that hold until scan_options or a failed fader start changes them.
 */
#include "daemon/settings.h"

int fader_speed = 125;
int active_controller = 0;
bool fader_switch = false;
bool debug_switch = false;
bool reconnect_switch = false;
