// How a tool's reading of its command line goes and ends, and the words every
// tool uses there: the help, the version line, and a wrong command line
// pointed at --help.
#pragma once

#include <getopt.h>

#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

namespace ambx::tools {

enum class OptionScan {
    run,      // go on with the options read
    answered, // --help or --version printed: done
    invalid,  // a wrong command line, said on standard error
};

// The status of a scan that ends the program: 0 once answered, 2 for a
// wrong command line.
constexpr int exit_status(OptionScan scan) { return scan == OptionScan::invalid ? 2 : 0; }

// Options that several tools take alike, such as the colour stage.
class OptionGroup {
  public:
    // Adds the group's entries to a getopt_long table.
    virtual void add_options(std::vector<option> &table) const = 0;
    // Whether getopt_long's code is one of the group's options.
    virtual bool owns(int code) const = 0;
    // False when the value is wrong, said with the pointer to --help.
    virtual bool read_option(int code, const char *value) = 0;

  protected:
    ~OptionGroup() = default;
};

// What a tool tells the scan about its own command line.
struct ToolCommandLine {
    const char *program;
    const char *short_options;         // beyond -h; a leading '+' stops at the first operand
    std::span<const option> options;   // beyond --help and --version
    std::span<const char *const> help; // printed one after the other for --help
};

// Reads one of the tool's own options; false when it is wrong, said with the
// pointer to --help.
using ReadOption = std::function<bool(int code, const char *value)>;

// Reads the options up to the operands, which start at optind: answers
// --help and --version, hands each group its options and the tool the rest,
// and points getopt's complaints, made under the program's name, at --help.
OptionScan scan_command_line(int argc, char **argv, const ToolCommandLine &line,
                             std::initializer_list<OptionGroup *> groups,
                             const ReadOption &read_own);

// "PROGRAM VERSION" on standard output.
OptionScan show_version(const char *program);

// "PROGRAM: " and what is wrong on standard error, then the pointer to
// --help. Returns false, for parsers that return it.
[[gnu::format(printf, 2, 3)]] bool refuse(const char *program, const char *format, ...);

// The pointer to --help alone, after getopt or a parser has said what is wrong.
bool point_to_help(const char *program);

} // namespace ambx::tools
