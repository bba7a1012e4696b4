// The frame around the pipe loop: start-up, from the driver to the fader, and
// the shutdown that leaves the lights off and the controller closed.
#pragma once

// Once, before anything is printed: line-buffered messages, and a reader of
// them that goes away changes nothing.
void prepare_output();

// ambx_init, the controller count, ambx_open of the active controller, the
// stop signals' handlers, then with -f the fader and with -r the reconnect
// watch. False, with the message
// printed, when the controller cannot be opened: nothing is to be undone then.
bool start_up();

// With the fader switch on, starts the fader; when it cannot start, turns the
// switch off, so that the pipe loop sends the frames itself.
void start_fader_or_send_directly();

// Stops the reconnect watch and the fader, switches the five lights off and
// closes the controller.
void shut_down();
