// Reading numbers and colours from the command line, the same way in every
// tool: a whole number is decimal or 0x hexadecimal, a colour is RRGGBB or
// #RRGGBB.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ambx::parsing {

// A whole number from min to max: decimal with an optional '-', or hexadecimal
// after 0x or 0X. Nothing else may surround it, not even blanks.
std::optional<int64_t> parse_number(std::string_view text, int64_t min, int64_t max);

// A decimal number from min to max such as 2.2, -0.5 or 10: digits with an
// optional fraction and '-'; no exponent, no blanks, no "inf" or "nan".
std::optional<double> parse_decimal(std::string_view text, double min, double max);

// A packed colour 0x00RRGGBB from exactly six hexadecimal digits, with or
// without a leading '#'.
std::optional<uint32_t> parse_colour(std::string_view text);

// The text without the blanks (spaces, tabs, a CR of a DOS line end) around
// it, as a line of a configuration file is read.
std::string_view trimmed(std::string_view text);

} // namespace ambx::parsing
