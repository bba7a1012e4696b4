// The fader thread: in ticks of 12.5 ms it sends each light whose faded colour
// changed, and at the end of a tick takes over the colours the pipe loop
// handed over since, as a new fade of the given speed.
#pragma once

#include <ctime>

// What the fader thread works with for its whole life, given at its start.
struct fader_settings {
    int controller;              // the controller index it sends to
    int speed_ms;                // fade duration in milliseconds, at least 1
    bool stop_sending_when_gone; // -r: a send that finds the controller gone ends the
                                 // sends until the controller is back (controller_returns)
};

// Creates the fader thread. Returns 0, or an error number when the thread or
// its fade record could not be made; nothing runs then, and the daemon has to
// send the frames itself.
int start_fader(const fader_settings &settings);

// Asks the thread to end and joins it; the thread switches the five lights
// off on its way out. Does nothing when start_fader made no thread.
void stop_fader();

// The end of a tick that begins at `now`.
timespec fader_tick_deadline(const timespec &now);
