// Colours as people type them on a command line or in a script.
#pragma once

#include <cstdint>

namespace ambx_frame {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// A colour as the tools take it (RRGGBB or #RRGGBB); false when it is none.
bool parse_colour(const char *text, Rgb &colour);

// What to say to someone whose colour parse_colour refused.
constexpr char colour_forms[] = "give RRGGBB or #RRGGBB in hex";

} // namespace ambx_frame
