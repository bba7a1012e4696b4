// Values of the report layout that more than one of the driver's report
// builders needs.
#pragma once

#include <cstdint>

namespace ambx::report {

constexpr uint8_t kind_plain = 1;
constexpr uint8_t command_colour = 0x0B;

// Only the low four bits of the address survive; any int is taken, as the
// device numbers of an enumeration run past 15.
inline unsigned char address_byte(int address, uint8_t command)
{
    return static_cast<unsigned char>((static_cast<unsigned>(address) << 4) | command);
}

} // namespace ambx::report
