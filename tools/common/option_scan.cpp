#include "tools/common/option_scan.h"

#include "tools/common/version.h"

#include <cstdarg>
#include <cstdio>

namespace ambx::tools {

void name_in_getopt_messages(char **argv, const char *program)
{
    argv[0] = const_cast<char *>(program);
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
