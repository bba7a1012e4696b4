#include "daemon/options.h"

#include "daemon/settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char *usage = "Usage:\n"
                              " -h  This help\n"
                              " -f XXX  Faderspeed with XXX in ms (Good Value: 125)\n"
                              " -d Debuggin Informations";

// Read as atoi reads it (leading blanks, a sign, the digits up to the first
// other character, none giving 0), except that a value beyond the range of an
// int, where atoi is undefined, stops at the range's bound.
int number_as_atoi_reads_it(const char *text)
{
    const long value = strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The value is read from the next element, which the scan then visits like
// any other: a positive number is passed over, -5 is an unknown switch.
void take_fader_speed(const char *value)
{
    fader_switch = true;
    if (value != nullptr) {
        const int speed = number_as_atoi_reads_it(value);
        if (speed > 0) fader_speed = speed;
    }
    printf("Faderspeed: %i\n", fader_speed);
}

} // namespace

OptionScan scan_options(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *element = argv[i];
        if (element[0] != '-') continue;
        switch (element[1]) {
        case 'f': take_fader_speed(i + 1 < argc ? argv[i + 1] : nullptr); break;
        case 'h': puts(usage); return OptionScan::help_shown;
        case 'd': debug_switch = true; break;
        case 'r': reconnect_switch = true; break;
        default: fprintf(stderr, "Unknown switch %s\n", element); break;
        }
    }
    return OptionScan::start;
}
