#include "tools/ambx-bridge/options.h"

#include "frames/calibration_arguments.h"
#include "tools/ambx-bridge/e131_packet.h"
#include "tools/ambx-bridge/e131_sources.h"
#include "tools/ambx-bridge/light_server_session.h"
#include "tools/common/arguments.h"

#include <getopt.h>

#include <cstdio>
#include <vector>

namespace ambx::bridge {
namespace {

const char usage[] =
    "Usage: ambx-bridge [OPTION]...\n"
    "Takes colours from lighting and ambient-light programs over the network and\n"
    "writes them as frames into the pipe of ambxd. Inputs, each on by default:\n"
    "E1.31 (sACN), raw UDP (R,G,B per LED; WLED DRGB, DNRGB) and light-server TCP.\n"
    "\n"
    "  --e131 [ADDRESS:]PORT|off  E1.31 port (default 5568); ADDRESS: the interface\n"
    "                             that joins the universe's multicast group\n"
    "  --universe N               E1.31 universe, 1 to 63999 (default 1)\n"
    "  --channel N                first of the 15 channels R,G,B x 5 (default 1)\n"
    "  --udp-raw [ADDRESS:]PORT|off  raw UDP port (default 19446)\n"
    "  --leds N=FIRST-LAST        triplet N (0-4) averages LEDs FIRST to LAST (from 0);\n"
    "                             default: the LEDs in five even groups\n"
    "  --light-server [ADDRESS:]PORT|off  light-server TCP port (default 19333)\n"
    "  --client-timeout S         drops a light-server client silent for S seconds\n"
    "                             (default 0: off; a quiet client keeps its colours)\n"
    "  --idle S                   black after S seconds without a live input\n"
    "                             (default 5; 0 keeps the last colours)\n"
    "  --pipe PATH                the named pipe (default /tmp/AMBXPIPE)\n"
    "  -v, --verbose              says which input is shown whenever that changes\n"
    "  -h, --help                 this help\n"
    "      --version              the version\n"
    "\n";

const char exit_status[] =
    "\n"
    "Exit status: 0 after SIGINT, SIGTERM or SIGHUP, 1 when an input cannot\n"
    "start, 2 for a wrong command line or configuration file.\n";

constexpr int64_t longest_wait_seconds = 24 * 3600;

enum LongOnly {
    opt_e131 = 256,
    opt_universe,
    opt_channel,
    opt_udp_raw,
    opt_leds,
    opt_light_server,
    opt_client_timeout,
    opt_idle,
    opt_pipe,
    opt_version
};

const option own_options[] = {
    {"e131", required_argument, nullptr, opt_e131},
    {"universe", required_argument, nullptr, opt_universe},
    {"channel", required_argument, nullptr, opt_channel},
    {"udp-raw", required_argument, nullptr, opt_udp_raw},
    {"leds", required_argument, nullptr, opt_leds},
    {"light-server", required_argument, nullptr, opt_light_server},
    {"client-timeout", required_argument, nullptr, opt_client_timeout},
    {"idle", required_argument, nullptr, opt_idle},
    {"pipe", required_argument, nullptr, opt_pipe},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, opt_version},
};

// The bridge's own options, the colour stage's, and the end of the table.
std::vector<option> long_options()
{
    std::vector<option> table(std::begin(own_options), std::end(own_options));
    frames::CalibrationArguments::add_options(table);
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

bool invalid(const char *what, const char *value)
{
    return tools::refuse("ambx-bridge", "%s%s", what, value);
}

bool endpoint(const char *text, Endpoint &endpoint)
{
    return read_endpoint(text, endpoint) || invalid("not [ADDRESS:]PORT or off: ", text);
}

template <typename Number>
bool whole_number(const char *text, int64_t min, int64_t max, Number &number, const char *what)
{
    const auto read = tools::parse_number(text, min, max);
    if (!read) return invalid(what, text);
    number = static_cast<Number>(*read);
    return true;
}

// Up to a day, kept in nanoseconds.
bool seconds(const char *text, int64_t &ns, const char *what)
{
    int64_t seconds = 0;
    if (!whole_number(text, 0, longest_wait_seconds, seconds, what)) return false;
    ns = seconds * 1'000'000'000;
    return true;
}

bool take_option(int code, Options &options)
{
    switch (code) {
    case opt_e131: return endpoint(optarg, options.e131);
    case opt_universe:
        return whole_number(optarg, 1, 63999, options.universe,
                            "--universe takes 1 to 63999, not ");
    case opt_channel:
        return whole_number(optarg, 1, e131_last_start_channel, options.channel,
                            "--channel takes 1 to 498, not ");
    case opt_udp_raw: return endpoint(optarg, options.udp_raw);
    case opt_leds:
        return read_led_group(optarg, options.led_groups) ||
               invalid("--leds takes N=FIRST-LAST (N 0-4, LEDs from 0), not ", optarg);
    case opt_light_server: return endpoint(optarg, options.light_server);
    case opt_client_timeout:
        return seconds(optarg, options.client_timeout_ns,
                       "--client-timeout takes a whole number of seconds, not ");
    case opt_idle:
        return seconds(optarg, options.idle_ns, "--idle takes a whole number of seconds, not ");
    case opt_pipe: options.pipe_path = optarg; return true;
    case 'v': options.verbose = true; return true;
    default: return tools::point_to_help("ambx-bridge"); // getopt has said what is wrong
    }
}

} // namespace

OptionScan scan_options(int argc, char **argv, Options &options)
{
    options.e131.port = e131_port;
    options.udp_raw.port = udp_raw_default_port;
    options.light_server.port = light_server_port;
    tools::name_in_getopt_messages(argv, "ambx-bridge");
    opterr = 1;
    const std::vector<option> table = long_options();
    frames::CalibrationArguments calibration("ambx-bridge");
    int code;
    while ((code = getopt_long(argc, argv, "vh", table.data(), nullptr)) != -1) {
        if (code == 'h') {
            printf("%s%s%s", usage, frames::CalibrationArguments::help, exit_status);
            return OptionScan::answered;
        }
        if (frames::CalibrationArguments::owns(code)) {
            if (!calibration.take(code, optarg)) return OptionScan::invalid;
            continue;
        }
        if (code == opt_version) return tools::show_version("ambx-bridge");
        if (!take_option(code, options)) return OptionScan::invalid;
    }
    if (optind < argc) {
        invalid("takes no arguments: ", argv[optind]);
        return OptionScan::invalid;
    }
    return calibration.settle(options.calibration) ? OptionScan::run : OptionScan::invalid;
}

} // namespace ambx::bridge
