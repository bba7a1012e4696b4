/*
 * Reads a region by cutting four fractions off the front of the text, and sets the caller's region
 * only when all are valid and in order.
 */
#include "tools/ambx-grab/regions.h"

#include "parsing/arguments.h"

#include <optional>

namespace ambx::grab {

const char *parse_region(std::string_view text, Region &region)
{
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        // A comma must follow the first three numbers and not the fourth: "0,0,1" and "0,0,1,1,"
        // both fail here.
        if ((comma == std::string_view::npos) != (i == 3))
            return "wants four fractions X0,Y0,X1,Y1";
        const std::optional<double> value = parsing::parse_decimal(text.substr(0, comma), 0.0, 1.0);
        if (!value) return "wants fractions from 0 to 1, such as 0.25";
        values[i] = *value;
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    const Region parsed{values[0], values[1], values[2], values[3]};
    if (parsed.x0 >= parsed.x1 || parsed.y0 >= parsed.y1)
        return "wants X0 below X1 and Y0 below Y1";
    region = parsed;
    return nullptr;
}

} // namespace ambx::grab
