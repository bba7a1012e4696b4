// The values of the tools' options: whole numbers, seconds, milliseconds and
// frames per second, read alike in every tool and refused in its own words.
#pragma once

#include "parsing/arguments.h"

#include <concepts>
#include <cstdint>
#include <string_view>

namespace ambx::tools {

// A whole number from min to max (decimal or 0x hexadecimal) into the type
// that holds it, which must hold the whole range; false, and nothing said,
// when it is none.
template <std::integral Number>
bool read_whole_number(std::string_view text, int64_t min, int64_t max, Number &number)
{
    const std::optional<int64_t> value = parsing::parse_number(text, min, max);
    if (!value) return false;
    number = static_cast<Number>(*value);
    return true;
}

// How a tool says that a number is not in its range; each keeps its words.
enum class RangeWording {
    bounds,       // "--universe takes 1 to 63999, not 0"
    whole_number, // "--fps takes a whole number from 1 to 1000, not 0"
};

// Reads one tool's option values; each refusal is said under the tool's
// name with the pointer to --help, and returns false.
class OptionValues {
  public:
    constexpr OptionValues(const char *program, RangeWording wording)
        : program_(program), wording_(wording)
    {
    }

    // "PROGRAM: " what, the value, and the pointer to --help.
    bool invalid(const char *what, std::string_view value = {}) const;

    // The value of option `name`, from min to max.
    template <std::integral Number>
    bool whole_number(const char *name, const char *text, int64_t min, int64_t max,
                      Number &number) const
    {
        return read_whole_number(text, min, max, number) || out_of_range(name, text, min, max);
    }

    // Decimal seconds, such as 2.5, up to 1e9 (beyond, nanoseconds would
    // leave 64 bits), into nanoseconds.
    bool seconds(const char *text, int64_t &ns) const;
    // Whole milliseconds from 0 to max, into nanoseconds.
    bool milliseconds(const char *name, const char *text, int64_t max, int64_t &ns) const;
    // --fps N, 1 to 1000, into the period between two frames.
    bool frames_per_second(const char *text, int64_t &period_ns) const;

  private:
    bool out_of_range(const char *name, const char *text, int64_t min, int64_t max) const;

    const char *program_;
    RangeWording wording_;
};

} // namespace ambx::tools
