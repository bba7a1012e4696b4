// Colours in test messages as (R,G,B) instead of GoogleTest's raw bytes.
#pragma once

#include "frames/colours.h"

#include <ostream>

namespace ambx::frames {

inline std::ostream &operator<<(std::ostream &os, Rgb c)
{
    return os << '(' << int{c.red} << ',' << int{c.green} << ',' << int{c.blue} << ')';
}

} // namespace ambx::frames
