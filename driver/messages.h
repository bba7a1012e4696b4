// The driver's lines for people: on standard output unless the caller asked
// for quiet.
#pragma once

namespace ambx::driver {

// printf's result, also when quiet: what the line would have counted.
int say(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ambx::driver
