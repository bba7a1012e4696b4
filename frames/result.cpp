/*
 * Formats in two passes, one to measure and one to write into a string of that length.
 */
#include "frames/result.h"

#include <cstdarg>
#include <cstdio>

namespace ambx::frames {

std::string message_of(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The first pass uses up its list, so the second needs a copy.
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    return message;
}

} // namespace ambx::frames
