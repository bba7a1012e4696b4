/*
 * Turns option text into checked numbers and converts times to nanoseconds. The public readers
 * parse within a range first and write their result only on success; a bad value ends in refuse,
 * whose false they return.
 */
#include "tools/common/option_values.h"

#include "tools/common/option_scan.h"

#include <cmath>

namespace ambx::tools {
namespace {

constexpr int64_t ns_per_ms = 1'000'000;
constexpr int64_t ns_per_second = 1'000'000'000;
constexpr double longest_seconds = 1e9;
constexpr int64_t most_frames_per_second = 1000;

} // namespace

bool OptionValues::invalid(const char *what, std::string_view value) const
{
    // The precision bounds the print, as a string_view need not end in a null byte.
    return refuse(program_, "%s%.*s", what, static_cast<int>(value.size()), value.data());
}

bool OptionValues::out_of_range(const char *name, const char *text, int64_t min, int64_t max) const
{
    // int64_t is not long long on every platform, and %lld needs exactly that.
    const auto low = static_cast<long long>(min);
    const auto high = static_cast<long long>(max);
    if (wording_ == RangeWording::bounds)
        return refuse(program_, "%s takes %lld to %lld, not %s", name, low, high, text);
    return refuse(program_, "%s takes a whole number from %lld to %lld, not %s", name, low, high,
                  text);
}

bool OptionValues::seconds(const char *text, int64_t &ns) const
{
    const std::optional<double> seconds = parsing::parse_decimal(text, 0, longest_seconds);
    if (!seconds) return invalid("not a number of seconds: ", text);
    // 2.5 becomes 2500000000; rounding keeps a product just under a whole number from losing a
    // nanosecond.
    ns = std::llround(*seconds * ns_per_second);
    return true;
}

bool OptionValues::milliseconds(const char *name, const char *text, int64_t max, int64_t &ns) const
{
    int64_t ms = 0;
    if (!whole_number(name, text, 0, max, ms)) return false;
    ns = ms * ns_per_ms;
    return true;
}

bool OptionValues::frames_per_second(const char *text, int64_t &period_ns) const
{
    int64_t fps = 0;
    if (!whole_number("--fps", text, 1, most_frames_per_second, fps)) return false;
    // The lower bound of 1 rules out division by zero. The fraction is dropped: 60 gives 16666666
    // ns.
    period_ns = ns_per_second / fps;
    return true;
}

} // namespace ambx::tools
