// The one reading of a colour report in the tests: which light address it
// set to which colour, with the sequence number it carried.
#pragma once

#include "controller_model/controller_model.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace ambx::test {

// What a light was told; the unit of expected lists.
struct LightColour {
    int address;
    uint32_t colour;
    bool operator==(const LightColour &) const = default;
};

inline void PrintTo(const LightColour &light, std::ostream *os)
{
    *os << "address " << light.address << " colour " << std::hex << light.colour << std::dec;
}

struct ColourReport {
    int address;
    uint32_t colour;
    uint8_t sequence;
    int result; // what the write returned
};

// The report in `bytes` when they are a colour report: six bytes, command
// code 0xB, length 3.
std::optional<ColourReport> colour_report(const Bytes &bytes, int result = 0);

// The colour reports among the model's writes, in order.
std::vector<ColourReport> colour_reports(const std::vector<UsbEvent> &events);

std::vector<LightColour> lights_told(const std::vector<ColourReport> &reports);

} // namespace ambx::test
