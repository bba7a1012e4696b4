#pragma once

enum class OptionScan { start, help_shown };

// Reads -h, -f value, -d and -r into the settings. Only the second character of
// a switch counts, so -fast is -f and -help is -h.
OptionScan scan_options(int argc, char **argv);
