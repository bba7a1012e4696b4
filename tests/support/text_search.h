// What the tests look for in a program's output.
#pragma once

#include <string>

namespace ambx::test {

// How often `part` occurs in `text`, overlapping occurrences included.
inline size_t count_of(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace ambx::test
