/*
 * Turns text into numbers and colours strictly: input is either consumed to its last character or
 * refused with an empty optional. parse_number and parse_colour strip their own prefix or sign and
 * leave the digits to whole_number. parse_decimal checks the ends of the text first, then lets
 * from_chars judge the rest.
 */
#include "parsing/arguments.h"

#include <charconv>

namespace ambx::parsing {
namespace {

// from_chars takes a '-' of its own and stops quietly at the first stray
// character; on a command line both are typing errors.
std::optional<int64_t> whole_number(std::string_view digits, int base)
{
    // Callers have already removed a sign, so "--5" arrives here as "-5" and would otherwise come
    // out as 5.
    if (digits.empty() || digits.front() == '-') return std::nullopt;
    int64_t value = 0;
    const char *end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

bool starts_hex(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

} // namespace

std::optional<int64_t> parse_number(std::string_view text, int64_t min, int64_t max)
{
    std::optional<int64_t> value;
    if (starts_hex(text)) {
        value = whole_number(text.substr(2), 16);
    } else if (!text.empty() && text.front() == '-') {
        value = whole_number(text.substr(1), 10);
        // The magnitude is at most INT64_MAX, so negating cannot overflow; INT64_MIN itself is
        // refused.
        if (value) *value = -*value;
    } else {
        value = whole_number(text, 10);
    }
    if (!value || *value < min || *value > max) return std::nullopt;
    return value;
}

std::optional<double> parse_decimal(std::string_view text, double min, double max)
{
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    // Refuses ".5", "5.", "inf" and "nan"; "1e5" passes here but fails below, where fixed format
    // stops at the 'e'.
    if (digits.empty() || !is_digit(digits.front()) || !is_digit(digits.back()))
        return std::nullopt;
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (error != std::errc{} || stop != end || !(value >= min && value <= max)) return std::nullopt;
    return value;
}

std::optional<uint32_t> parse_colour(std::string_view text)
{
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Six hexadecimal digits fill at most 24 bits, so the cast below loses nothing.
    if (text.size() != 6) return std::nullopt;
    const std::optional<int64_t> value = whole_number(text, 16);
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::string_view trimmed(std::string_view text)
{
    const char *const blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For " a b\r" first is 1 and the last non-blank is 3, so three characters remain: "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace ambx::parsing
