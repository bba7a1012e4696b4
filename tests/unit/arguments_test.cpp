/*
 * Pins down which texts the number, decimal and colour parsers accept, with one table for each. A
 * parser must take the whole text or refuse it with an empty optional, so signs, blanks and
 * trailing characters that looser C conversions let through are listed here as refusals.
 */
#include "parsing/arguments.h"

#include <gtest/gtest.h>

namespace ambx::parsing {
namespace {

TEST(ToolArgumentsTest, NumbersAreDecimalOrHexWithinTheirRange)
{
    // `min` and `max` both belong to the range. An empty `value` means the text is refused.
    struct Case {
        const char *text;
        int64_t min;
        int64_t max;
        std::optional<int64_t> value;
    };
    // A leading zero does not mean octal: "010" is 10, not 8. A minus sign goes with decimal
    // digits only, so "-0x1" is refused although -1 would fit its range. "0xFFFE" stays 65534
    // here; nothing at this level folds it to a negative number. The last text is too large for
    // int64_t and must be refused, not wrapped or clamped.
    const Case cases[] = {
        {"0", 0, 15, 0},
        {"15", 0, 15, 15},
        {"16", 0, 15, std::nullopt},
        {"0x7F", 0, 255, 0x7F},
        {"0XfF", 0, 255, 255},
        {"0x100", 0, 255, std::nullopt},
        {"-2", -32768, 65535, -2},
        {"-32768", -32768, 65535, -32768},
        {"-32769", -32768, 65535, std::nullopt},
        {"0xFFFE", -32768, 65535, 0xFFFE},
        {"010", 0, 255, 10},
        {"-0", 0, 15, 0},
        {"-1", 0, 15, std::nullopt},
        {"", 0, 15, std::nullopt},
        {"-", -5, 5, std::nullopt},
        {"0x", 0, 15, std::nullopt},
        {"0x-1", -5, 5, std::nullopt},
        {"-0x1", -5, 5, std::nullopt},
        {"--1", -5, 5, std::nullopt},
        {"+1", 0, 15, std::nullopt},
        {" 1", 0, 15, std::nullopt},
        {"1 ", 0, 15, std::nullopt},
        {"1a", 0, 15, std::nullopt},
        {"3.0", 0, 15, std::nullopt},
        {"99999999999999999999", 0, 15, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_number(c.text, c.min, c.max), c.value) << '"' << c.text << '"';
}

TEST(ToolArgumentsTest, DecimalsHaveDigitsOnBothEndsAndStayInTheirRange)
{
    struct Case {
        const char *text;
        std::optional<double> value;
    };
    // All rows share the range -1 to 100, ends included, so "100" passes and "100.5" does not.
    // Exponents, hex, "inf" and "nan" are refused although strtod would read them.
    const Case cases[] = {
        {"2.2", 2.2},
        {"10", 10},
        {"0", 0},
        {"-0.5", -0.5},
        {"0.125", 0.125},
        {"100", 100},
        {"100.5", std::nullopt},
        {"-1.5", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"1e2", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1..2", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_decimal(c.text, -1, 100), c.value) << '"' << c.text << '"';
}

TEST(ToolArgumentsTest, ColoursAreSixHexDigitsWithAnOptionalHash)
{
    struct Case {
        const char *text;
        std::optional<uint32_t> colour;
    };
    // Several refused texts are exactly six characters long, such as "0xFF80", "-FFFFF" and "
    // FF800", so checking the length alone would not be enough: each character must be a hex
    // digit.
    const Case cases[] = {
        {"FF8000", 0xFF8000},     {"#ff8000", 0xFF8000},      {"000000", 0},
        {"#FFFFFF", 0xFFFFFF},    {"FF800", std::nullopt},    {"FF80000", std::nullopt},
        {"#", std::nullopt},      {"", std::nullopt},         {"GG0000", std::nullopt},
        {"0xFF80", std::nullopt}, {"##FF8000", std::nullopt}, {"-FFFFF", std::nullopt},
        {" FF800", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(parse_colour(c.text), c.colour) << '"' << c.text << '"';
}

} // namespace
} // namespace ambx::parsing
