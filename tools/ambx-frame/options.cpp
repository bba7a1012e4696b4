/*
 * Turns the command line into an Options that is ready to run, or into the scan result that says
 * why there is nothing to run. The scan hands each of the tool's own options to read_option, which
 * fills Options and notes in Flags what the later checks need. The remaining words are judged only
 * after the scan, since how many colours are wanted depends on the options seen. The bridge's
 * arguments are collected in the same scan and settled last.
 */
#include "tools/ambx-frame/options.h"

#include "tools/ambx-frame/colour.h"
#include "tools/common/bridge_arguments.h"
#include "tools/common/option_values.h"

#include <cstdio>

namespace ambx::frame {
namespace {

// The pipe's default is pasted in from AMBX_PIPE_PATH, but other defaults are typed by hand: 10
// seconds and 25 frames must follow Options, and priority 50 must follow default_priority.
const char usage[] =
    "Usage: ambx-frame [OPTION]... C1 C2 C3\n"
    "       ambx-frame [OPTION]... --triplets T0 T1 T2 T3 T4\n"
    "       ambx-frame [OPTION]... --off | --stdin | --demo | --identify [COLOURS]\n"
    "Writes colour frames for ambxd into a named pipe, one frame per opening, or\n"
    "sends them to ambx-bridge with --bridge.\n"
    "A colour is RRGGBB or #RRGGBB in hex. ambxd shows C1, C2 and C3 (triplets 1 to 3)\n"
    "on its five lights; triplets 0 and 4 reach no light.\n"
    "\n"
    "  --triplets    the colours are all five triplets T0 to T4\n"
    "  --off         one black frame\n"
    "  --stdin       one frame per line of standard input, of 3 or 5 colours\n"
    "  --demo        a colour animation, until Ctrl-C or the end of --seconds\n"
    "  --identify    lights each colour alone in turn (white when none are given), then off\n"
    "  --seconds S   how long --demo or --identify runs (--identify: 3), or how long\n"
    "                one frame holds its place (sent again every second)\n"
    "  --fps N       at most N frames per second, 1 to 1000 (default 25)\n"
    "  --pipe PATH   the named pipe (default " AMBX_PIPE_PATH ")\n"
    "  --wait S      gives up when no reader opens the pipe within S seconds (default 10),\n"
    "                or when the bridge does not take the one frame within S seconds\n"
    "  --bridge [ADDRESS:]PORT  sends to ambx-bridge's light server instead of the\n"
    "                pipe (ADDRESS default 127.0.0.1; its port is 19333)\n"
    "  --priority N  the bridge's priority, 0 to 254, lower wins (default 50: over a\n"
    "                lighting desk and the screen)\n"
    "  -h, --help    this help\n"
    "  --version     the version number\n"
    "\n"
    "Exit status: 0 when every frame was written, 1 when the pipe or the bridge\n"
    "failed, 2 for a wrong command line or input line. Ctrl-C ends a run between\n"
    "two frames.\n";

const char *const help[] = {usage};

// A colour set by hand covers a lighting desk at E1.31's default priority
// (rank 100) and ambx-grab's screen (150).
constexpr int default_priority = 50;

// Starts at 256, above every value of a one-byte character, so that no code can be mistaken for a
// short option's letter.
enum LongOnly {
    opt_triplets = 256,
    opt_off,
    opt_stdin,
    opt_demo,
    opt_identify,
    opt_seconds,
    opt_fps,
    opt_pipe,
    opt_wait,
};

const option own_options[] = {
    {"triplets", no_argument, nullptr, opt_triplets},
    {"off", no_argument, nullptr, opt_off},
    {"stdin", no_argument, nullptr, opt_stdin},
    {"demo", no_argument, nullptr, opt_demo},
    {"identify", no_argument, nullptr, opt_identify},
    {"seconds", required_argument, nullptr, opt_seconds},
    {"fps", required_argument, nullptr, opt_fps},
    {"pipe", required_argument, nullptr, opt_pipe},
    {"wait", required_argument, nullptr, opt_wait},
};

constexpr tools::ToolCommandLine command_line{"ambx-frame", "", own_options, help};
constexpr tools::OptionValues values{"ambx-frame", tools::RangeWording::whole_number};

struct Flags {
    int modes = 0; // how many of --off, --stdin, --demo, --identify
    // Sets --off apart from a plain colour frame, as both run as Mode::single.
    bool off = false;
    bool triplets = false;
};

// Counts instead of refusing, so the last mode given stands in options until check_arguments turns
// down a count above one; --demo given twice counts as 2 as well.
bool choose_mode(Options &options, Flags &flags, Mode mode)
{
    options.mode = mode;
    ++flags.modes;
    return true;
}

bool read_option(int code, const char *value, Options &options, Flags &flags)
{
    switch (code) {
    case opt_triplets: flags.triplets = true; return true;
    case opt_off: flags.off = true; return choose_mode(options, flags, Mode::single);
    case opt_stdin: return choose_mode(options, flags, Mode::stdin_lines);
    case opt_demo: return choose_mode(options, flags, Mode::demo);
    case opt_identify: return choose_mode(options, flags, Mode::identify);
    case opt_seconds: return values.seconds(value, options.run_ns);
    case opt_fps: return values.frames_per_second(value, options.frame_period_ns);
    // Keeps the pointer, not a copy, so the text has to outlive options.
    case opt_pipe: options.pipe_path = value; return true;
    case opt_wait: return values.seconds(value, options.wait_ns);
    default: return false; // the scan hands over only the options above
    }
}

bool take_colours(char *const *words, int count, Options &options, const Flags &flags)
{
    const int wanted = flags.triplets ? protocol::triplet_count : 3;
    if (count != wanted) {
        return values.invalid(flags.triplets
                                  ? "--triplets takes five colours T0 T1 T2 T3 T4"
                                  : "give three colours C1 C2 C3, or --triplets and five");
    }
    // Null means that the words were read; otherwise it points at the text to quote in the
    // message.
    const char *bad = frame_from_colours(words, count, options.frame);
    if (bad != nullptr) {
        fprintf(stderr, "ambx-frame: bad colour \"%s\": %s\n", bad, colour_forms);
        return false;
    }
    return true;
}

bool check_arguments(char *const *words, int count, Options &options, const Flags &flags)
{
    if (flags.modes > 1)
        return values.invalid("--off, --stdin, --demo and --identify exclude each other");
    const bool takes_colours =
        options.mode == Mode::identify || (options.mode == Mode::single && !flags.off);
    if (!takes_colours) {
        // Refuses --triplets here even without colours, as it only says how many are to follow.
        if (count > 0 || flags.triplets)
            return values.invalid("--off, --stdin and --demo take no colours");
        return true;
    }
    // Has to come before the white fill below, which walks this range: --identify alone fills
    // triplets 1 to 3, with --triplets it fills 0 to 4.
    if (flags.triplets) {
        options.first_triplet = 0;
        options.last_triplet = protocol::triplet_count - 1;
    }
    if (options.mode == Mode::identify && count == 0) {
        for (int t = options.first_triplet; t <= options.last_triplet; ++t)
            options.frame.set_triplet(t, {255, 255, 255});
        return true;
    }
    return take_colours(words, count, options, flags);
}

} // namespace

OptionScan scan_options(int argc, char **argv, Options &options)
{
    Flags flags;
    tools::BridgeArguments bridge("ambx-frame", default_priority);
    const OptionScan scan = tools::scan_command_line(
        argc, argv, command_line, {&bridge},
        [&](int code, const char *value) { return read_option(code, value, options, flags); });
    // Leaves before the colours are checked, so that --help works without three colours beside it.
    if (scan != OptionScan::run) return scan;
    // optind is where getopt stopped, at the first word that is no option; with argc 5 and optind
    // 2, three colours are left.
    if (!check_arguments(argv + optind, argc - optind, options, flags)) return OptionScan::invalid;
    return bridge.settle(options.bridge) ? OptionScan::run : OptionScan::invalid;
}

} // namespace ambx::frame
