// With -r, a controller that has gone away (a colour send found it gone) is
// closed and looked for once a second, on a thread of its own, until one can
// be opened again; the lights then show the latest frame at once (direct mode)
// or fade to it (fader mode). The other threads stop sending meanwhile, so
// only one thread ever calls into the driver at a time.
#pragma once

// Returns 0, or the error number when the thread could not be created; the
// daemon then runs on as without -r.
int start_reconnect_watch();

// Ends the watch and joins it; before the fader stops, which may send again
// only once the watch is gone. Does nothing when none was started.
void stop_reconnect_watch();
