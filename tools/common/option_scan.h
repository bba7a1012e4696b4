// How a tool's reading of its command line ends, and the words every tool
// uses there: the version line, and a wrong command line pointed at --help.
#pragma once

namespace ambx::tools {

enum class OptionScan {
    run,      // go on with the options read
    answered, // --help or --version printed: done
    invalid,  // a wrong command line, said on standard error
};

// The status of a scan that ends the program: 0 once answered, 2 for a
// wrong command line.
constexpr int exit_status(OptionScan scan) { return scan == OptionScan::invalid ? 2 : 0; }

// getopt names the program by argv[0] in its messages ("unrecognized
// option"); this makes that the program's name, never the path it was
// started by.
void name_in_getopt_messages(char **argv, const char *program);

// "PROGRAM VERSION" on standard output.
OptionScan show_version(const char *program);

// "PROGRAM: " and what is wrong on standard error, then the pointer to
// --help. Returns false, for parsers that return it.
[[gnu::format(printf, 2, 3)]] bool refuse(const char *program, const char *format, ...);

// The pointer to --help alone, after getopt or a parser has said what is wrong.
bool point_to_help(const char *program);

} // namespace ambx::tools
