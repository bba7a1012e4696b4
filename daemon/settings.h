// What the command line sets. Written before the fader thread exists and
// never afterwards, so that thread reads them without a lock.
#pragma once

extern int fader_speed;       // fade duration in milliseconds, at least 1
extern int active_controller; // the controller index the daemon drives
extern bool fader_switch;     // -f: the fader thread drives the lights; cleared if it cannot start
extern bool debug_switch;     // -d: the pipe loop counts its passes aloud
extern bool reconnect_switch; // -r: a controller that went away is looked for again
