// Colours in test messages as (R,G,B) instead of GoogleTest's raw bytes.
#pragma once

#include "protocol/pipe_protocol.h"

#include <ostream>

namespace ambx::protocol {

inline std::ostream &operator<<(std::ostream &os, Rgb c)
{
    return os << '(' << int{c.red} << ',' << int{c.green} << ',' << int{c.blue} << ')';
}

} // namespace ambx::protocol
