#include "colour.h"

namespace ambx_frame {
namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool parse_colour(const char *text, Rgb &colour)
{
    if (*text == '#') ++text;
    uint32_t value = 0;
    int digits = 0;
    for (; *text != '\0'; ++text, ++digits) {
        const int digit = hex_digit(*text);
        if (digit < 0 || digits == 6) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    if (digits != 6) return false;
    colour = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
              static_cast<uint8_t>(value)};
    return true;
}

} // namespace ambx_frame
