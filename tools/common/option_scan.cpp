/*
 * Runs the getopt_long loop that the tools share. scan_command_line joins the tool's options, the
 * common ones and those of the groups into one table, then passes each code to the group that owns
 * it or else to the tool. Help and version end the scan at once, as does the first wrong option.
 * Refusals print their message and return false, which travels back up as OptionScan::invalid.
 */
#include "tools/common/option_scan.h"

#include "tools/common/version.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ambx::tools {
namespace {

// Far from the codes of a program's own options and from the groups'.
constexpr int version_code = 0x4200;

std::vector<option> option_table(std::span<const option> own,
                                 std::initializer_list<OptionGroup *> groups)
{
    std::vector<option> table(own.begin(), own.end());
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({"version", no_argument, nullptr, version_code});
    for (const OptionGroup *group : groups) group->add_options(table);
    // getopt_long finds the end of the table by this all-zero entry, so it must stay last.
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// getopt names the program by argv[0] in its messages ("unrecognized
// option"); this makes that the program's name, never the path it was
// started by.
void name_in_getopt_messages(char **argv, const char *program)
{
    argv[0] = const_cast<char *>(program);
}

OptionScan show_help(std::span<const char *const> help)
{
    for (const char *part : help) fputs(part, stdout);
    return OptionScan::answered;
}

bool read_one_option(int code, const char *program, std::initializer_list<OptionGroup *> groups,
                     const ReadOption &read_own)
{
    if (code == '?') return point_to_help(program); // getopt has said what is wrong
    // The first owner wins and the tool sees only what no group claims, so codes must not overlap.
    for (OptionGroup *group : groups)
        if (group->owns(code)) return group->read_option(code, optarg);
    return read_own(code, optarg);
}

} // namespace

OptionScan scan_command_line(int argc, char **argv, const ToolCommandLine &line,
                             std::initializer_list<OptionGroup *> groups,
                             const ReadOption &read_own)
{
    name_in_getopt_messages(argv, line.program);
    // Makes getopt print its own complaints, which read_one_option relies on when it adds only the
    // pointer to help.
    opterr = 1;
    const std::vector<option> table = option_table(line.options, groups);
    // The h is appended because a leading '+' works only as the first character.
    const std::string short_options = std::string(line.short_options) + "h";
    int code;
    // Options take effect in order: a wrong one before --help is refused, while one after it is
    // never looked at.
    while ((code = getopt_long(argc, argv, short_options.c_str(), table.data(), nullptr)) != -1) {
        if (code == 'h') return show_help(line.help);
        if (code == version_code) return show_version(line.program);
        if (!read_one_option(code, line.program, groups, read_own)) return OptionScan::invalid;
    }
    return OptionScan::run;
}

OptionScan show_version(const char *program)
{
    printf("%s %s\n", program, version);
    return OptionScan::answered;
}

bool refuse(const char *program, const char *format, ...)
{
    fprintf(stderr, "%s: ", program);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
    return point_to_help(program);
}

bool point_to_help(const char *program)
{
    fprintf(stderr, "Try '%s --help'.\n", program);
    return false;
}

} // namespace ambx::tools
