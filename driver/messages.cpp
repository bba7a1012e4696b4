/*
 * Prints formatted lines, or just measures them while the file's one quiet flag is set;
 * ambx_set_quiet switches that flag for every later line.
 */
#include "driver/messages.h"

#include "driver/ambx.h"

#include <cstdarg>
#include <cstdio>

namespace {

bool quiet = false;

} // namespace

namespace ambx::driver {

int say(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int count = quiet ? vsnprintf(nullptr, 0, format, arguments) : vprintf(format, arguments);
    va_end(arguments);
    return count;
}

} // namespace ambx::driver

extern "C" void ambx_set_quiet(int on) { quiet = on != 0; }
