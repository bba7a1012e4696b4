#include "tools/ambx-grab/regions.h"

#include <charconv>

namespace ambx::grab {
namespace {

// from_chars takes "inf", "nan" and exponents too; none of them is in range,
// and a '+' or a blank is refused as a typing error.
bool parse_fraction(std::string_view text, double &value)
{
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && value >= 0.0 && value <= 1.0;
}

} // namespace

const char *parse_region(std::string_view text, Region &region)
{
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        if ((comma == std::string_view::npos) != (i == 3))
            return "wants four fractions X0,Y0,X1,Y1";
        if (!parse_fraction(text.substr(0, comma), values[i]))
            return "wants fractions from 0 to 1, such as 0.25";
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    const Region parsed{values[0], values[1], values[2], values[3]};
    if (parsed.x0 >= parsed.x1 || parsed.y0 >= parsed.y1)
        return "wants X0 below X1 and Y0 below Y1";
    region = parsed;
    return nullptr;
}

} // namespace ambx::grab
