// ambxctl: the amBX driver at the command line.
#include "tools/ambxctl/actions.h"
#include "tools/ambxctl/command_line.h"
#include "frames/interruption.h"
#include "tools/common/option_scan.h"

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace ambx::ctl;
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.error.empty()) {
        fprintf(stderr, "ambxctl: %s\n", parsed.error.c_str());
        return exit_bad_argument;
    }
    if (parsed.invocation.action == Action::help) {
        fputs(help_text, stdout);
        return exit_done;
    }
    if (parsed.invocation.action == Action::version) {
        ambx::tools::show_version("ambxctl");
        return exit_done;
    }
    const ExitStatus status = run(parsed.invocation, std::chrono::seconds(1));
    // A stopped identify has switched the lights off and ends as the signal would have.
    if (ambx::frames::stop_requested()) ambx::frames::reraise_stop_signal();
    return status;
}
