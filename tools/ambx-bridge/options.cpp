/*
 * Turns the command line, and then the configuration file, into one Options. scan_options first
 * sets the defaults that depend on the input or the build, then has each option stored by
 * read_option as it is met. Checks that need two options together wait until the scan is over.
 * settle comes last: it makes the file if need be and reads calibration, idle time and scenes from
 * it, with an idle time from the command line winning over the file's. A wrong value is reported
 * where it is found, and the false it gives ends up as OptionScan::invalid.
 */
#include "tools/ambx-bridge/options.h"

#include "parsing/arguments.h"
#include "tools/ambx-bridge/artnet/artnet_packet.h"
#include "tools/ambx-bridge/config_file.h"
#include "tools/ambx-bridge/ddp/ddp_packet.h"
#include "tools/ambx-bridge/e131_packet.h"
#include "tools/ambx-bridge/e131_sources.h"
#include "tools/ambx-bridge/http_hosts.h"
#include "tools/ambx-bridge/hyperion_json/hyperion_json_built.h"
#include "tools/ambx-bridge/light_server_session.h"
#include "tools/ambx-bridge/settings.h"
#include "tools/common/calibration_arguments.h"
#include "tools/common/option_values.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace ambx::bridge {
namespace {

// AMBX_PIPE_PATH is joined in by the compiler, so it has to be a string literal. The other
// defaults are typed into the text by hand: a change to a constant such as http_default_port
// (19080) has to be repeated here.
const char usage[] =
    "Usage: ambx-bridge [OPTION]...\n"
    "Takes colours from lighting and ambient-light programs over the network and\n"
    "writes them as frames into the pipe of ambxd. Inputs, each on by default:\n"
    "E1.31 (sACN), Art-Net, raw UDP (R,G,B per LED; WLED DRGB, DNRGB), DDP (LedFx,\n"
    "xLights), light-server TCP and the Hyperion JSON API.\n"
    "A page and a JSON API over HTTP show the lights and the senders, and steer them.\n"
    "\n"
    "  --e131 [ADDRESS:]PORT|off  E1.31 port (default 5568); ADDRESS: the interface\n"
    "                             that joins the universe's multicast group\n"
    "  --universe N               E1.31 universe, 1 to 63999 (default 1)\n"
    "  --channel N                first of the 15 channels R,G,B x 5, of E1.31 and\n"
    "                             Art-Net (default 1)\n"
    "  --udp-raw [ADDRESS:]PORT|off  raw UDP port (default 19446)\n"
    "  --leds N=FIRST-LAST        triplet N (0-4) averages LEDs FIRST to LAST (from 0);\n"
    "                             default: the LEDs in five even groups\n"
    "  --artnet [ADDRESS:]PORT|off  Art-Net port (default 6454); ADDRESS: unicast to\n"
    "                             that address alone, without broadcast\n"
    "  --artnet-universe N        Art-Net port address, Net * 256 + Sub-Net * 16 +\n"
    "                             Universe, 0 to 32767 (default 0)\n"
    "  --ddp [ADDRESS:]PORT|off   DDP port (default 4048); LEDs as for raw UDP\n"
    "  --light-server [ADDRESS:]PORT|off  light-server TCP port (default 19333)\n"
    "  --client-timeout S         drops a light-server client silent for S seconds\n"
    "                             (default 0: off; a quiet client keeps its colours)\n"
    "  --mqtt [USER@]HOST[:PORT]  Home Assistant's switch for the lights through this\n"
    "                             MQTT broker (default port 1883, 8883 with TLS; off)\n"
    "  --mqtt-password-file FILE  the password for USER: the file's first line\n"
    "  --mqtt-cafile FILE         TLS, the broker's certificate signed by this CA\n"
    "  --mqtt-id ID               client ID and entity (default ambx-HOSTNAME)\n"
    "  --mqtt-prefix PREFIX       discovery prefix (default homeassistant)\n"
    "  --mqtt-priority N          rank of its colour or off, 0-254, lower wins\n"
    "                             (default 50)\n"
    "  --idle S                   black after S seconds without a live input\n"
    "                             (default 5; 0 keeps the last colours)\n"
    "  --http [ADDRESS:]PORT|off  the page and the HTTP API (default 19080)\n"
    "  --http-token FILE          takes changes from other machines that send\n"
    "                             Authorization: Bearer with the token in FILE\n"
    "  --http-host NAME           answers to NAME too, besides addresses, localhost\n"
    "                             and this machine's names (repeatable)\n"
    "  --hyperion-json [ADDRESS:]PORT|off  Hyperion's JSON API, for Home Assistant\n"
    "                             and hyperion-remote (default 19444)\n"
    "  --pipe PATH                the named pipe (default " AMBX_PIPE_PATH ")\n"
    "  -v, --verbose              says which input is shown whenever that changes\n"
    "  -h, --help                 this help\n"
    "      --version              the version\n"
    "\n";

const char config_note[] =
    "  The --config file may also hold idle = S and the scenes (scene = ...); a\n"
    "  missing one is made. Settings and scenes changed through the HTTP API are\n"
    "  written back to it; options given here win over it at start.\n";

const char exit_status[] =
    "\n"
    "Exit status: 0 after SIGINT, SIGTERM or SIGHUP with the lights black, 1 when\n"
    "an input cannot start or the last black frame was not taken, 2 for a wrong\n"
    "command line or configuration file.\n";

// The 64-bit type matters: seconds are multiplied by it, and 5 s in nanoseconds already exceeds 32
// bits.
constexpr int64_t nanoseconds_per_second = 1'000'000'000;

// Codes for options without a short letter. They start at 256, above every character code, so none
// can be mistaken for a short option such as 'v' in the same switch.
enum LongOnly {
    opt_e131 = 256,
    opt_universe,
    opt_channel,
    opt_udp_raw,
    opt_leds,
    opt_artnet,
    opt_artnet_universe,
    opt_ddp,
    opt_light_server,
    opt_mqtt,
    opt_mqtt_password_file,
    opt_mqtt_cafile,
    opt_mqtt_id,
    opt_mqtt_prefix,
    opt_mqtt_priority,
    opt_client_timeout,
    opt_idle,
    opt_http,
    opt_http_token,
    opt_http_host,
    opt_hyperion_json,
    opt_pipe,
};

// Each entry's last field is the code that read_option switches on, so a new option needs a line
// here, a code in LongOnly and a case there. --verbose gives 'v', which lets the long and the
// short form share one case.
const option own_options[] = {
    {"e131", required_argument, nullptr, opt_e131},
    {"universe", required_argument, nullptr, opt_universe},
    {"channel", required_argument, nullptr, opt_channel},
    {"udp-raw", required_argument, nullptr, opt_udp_raw},
    {"leds", required_argument, nullptr, opt_leds},
    {"artnet", required_argument, nullptr, opt_artnet},
    {"artnet-universe", required_argument, nullptr, opt_artnet_universe},
    {"ddp", required_argument, nullptr, opt_ddp},
    {"light-server", required_argument, nullptr, opt_light_server},
    {"mqtt", required_argument, nullptr, opt_mqtt},
    {"mqtt-password-file", required_argument, nullptr, opt_mqtt_password_file},
    {"mqtt-cafile", required_argument, nullptr, opt_mqtt_cafile},
    {"mqtt-id", required_argument, nullptr, opt_mqtt_id},
    {"mqtt-prefix", required_argument, nullptr, opt_mqtt_prefix},
    {"mqtt-priority", required_argument, nullptr, opt_mqtt_priority},
    {"client-timeout", required_argument, nullptr, opt_client_timeout},
    {"idle", required_argument, nullptr, opt_idle},
    {"http", required_argument, nullptr, opt_http},
    {"http-token", required_argument, nullptr, opt_http_token},
    {"http-host", required_argument, nullptr, opt_http_host},
    {"hyperion-json", required_argument, nullptr, opt_hyperion_json},
    {"pipe", required_argument, nullptr, opt_pipe},
    {"verbose", no_argument, nullptr, 'v'},
};

// The parts read as one text, so their order counts: the calibration options follow the blank line
// that ends usage, and config_note continues their indented list.
const char *const help[] = {usage, tools::CalibrationArguments::help, config_note, exit_status};
constexpr tools::ToolCommandLine command_line{"ambx-bridge", "v", own_options, help};
constexpr tools::OptionValues values{"ambx-bridge", tools::RangeWording::bounds};

// Leans on invalid() giving false once it has printed the message, as the other checks below do:
// the right side of || runs for a bad value alone.
bool endpoint(const char *text, Endpoint &endpoint)
{
    return read_endpoint(text, endpoint) || values.invalid("not [ADDRESS:]PORT or off: ", text);
}

// Up to a day, as the idle time, kept in nanoseconds.
bool whole_seconds(const char *text, int64_t &ns, const char *what)
{
    // Read into a local first, so that a refused value leaves ns as it was. A full day is 86,400
    // s, or 86,400,000,000,000 ns, far inside int64_t.
    int64_t seconds = 0;
    if (!tools::read_whole_number(text, 0, longest_idle_seconds, seconds))
        return values.invalid(what, text);
    ns = seconds * nanoseconds_per_second;
    return true;
}

// Stores one option's value and tells whether it was acceptable. pipe_path and http_token_path
// keep the pointer itself, so the argument strings have to outlive Options; the std::string fields
// hold copies.
bool read_option(int code, const char *value, Options &options)
{
    switch (code) {
    case opt_e131: return endpoint(value, options.e131);
    case opt_universe: return values.whole_number("--universe", value, 1, 63999, options.universe);
    // One start channel serves both E1.31 and Art-Net. The upper bound is below the end of the
    // universe because all 15 channels from the start on have to fit.
    case opt_channel:
        return values.whole_number("--channel", value, 1, e131_last_start_channel, options.channel);
    case opt_udp_raw: return endpoint(value, options.udp_raw);
    // One value describes a single triplet, so the whole table is handed over and --leds can be
    // given once for each of the five.
    case opt_leds:
        return read_led_group(value, options.led_groups) ||
               values.invalid("--leds takes N=FIRST-LAST (N 0-4, LEDs from 0), not ", value);
    case opt_artnet: return endpoint(value, options.artnet);
    // The number is the whole port address: Net 1, Sub-Net 2, Universe 3 is 256 + 32 + 3 = 291.
    // The highest, Net 127 with 15 and 15, is 32767.
    case opt_artnet_universe:
        return values.whole_number("--artnet-universe", value, 0, artnet_highest_port_address,
                                   options.artnet_universe);
    case opt_ddp: return endpoint(value, options.ddp);
    case opt_light_server: return endpoint(value, options.light_server);
    case opt_mqtt:
        return read_broker(value, options.mqtt) ||
               values.invalid("--mqtt takes [USER@]HOST[:PORT], not ", value);
    // Just the path is kept here. Whether a user goes with it can't be told yet, as --mqtt may
    // come later on the line; scan_options checks that after the scan.
    case opt_mqtt_password_file: options.mqtt.password_file = value; return true;
    case opt_mqtt_cafile: options.mqtt.cafile = value; return true;
    // The ID is stored before it is checked, so after a false result options may hold an unusable
    // one and must not be used. The prefix below works the same way.
    case opt_mqtt_id:
        options.mqtt.id = value;
        return valid_mqtt_id(value) ||
               values.invalid("--mqtt-id takes up to 64 letters, digits, '-' and '_', not ", value);
    case opt_mqtt_prefix:
        options.mqtt.prefix = value;
        return valid_mqtt_prefix(value) ||
               values.invalid("--mqtt-prefix takes a topic without '+' and '#', not ", value);
    case opt_mqtt_priority:
        return values.whole_number("--mqtt-priority", value, 0, 254, options.mqtt.priority);
    case opt_client_timeout:
        return whole_seconds(value, options.client_timeout_ns,
                             "--client-timeout takes a whole number of seconds, not ");
    case opt_idle:
        return whole_seconds(value, options.idle_ns,
                             "--idle takes a whole number of seconds, not ");
    // The endpoint is read first because its on flag tells whether the value asks for the server.
    // A build without HTTP still accepts off, so a command line that turns the page off works with
    // either build.
    case opt_http:
        if (!endpoint(value, options.http)) return false;
#ifndef AMBX_HTTP
        if (options.http.on)
            return values.invalid("was built without the HTTP server: --http takes only off, not ",
                                  value);
#endif
        return true;
    case opt_http_token: options.http_token_path = value; return true;
    // Names add up over repeated options instead of replacing each other.
    case opt_http_host:
        options.http_hosts.emplace_back(value);
        return valid_host_name(value) ||
               values.invalid("--http-host takes a host name of letters, digits, '-' and '.', "
                              "not ",
                              value);
    // As for --http, off is accepted in every build, but here the build is asked through a
    // function instead of the preprocessor.
    case opt_hyperion_json:
        if (!endpoint(value, options.hyperion_json)) return false;
        return !options.hyperion_json.on || hyperion_json_built() ||
               values.invalid("was built without cJSON: --hyperion-json takes only off, not ",
                              value);
    case opt_pipe: options.pipe_path = value; return true;
    case 'v': options.verbose = true; return true;
    default: return false; // the scan hands over only the options above
    }
}

// The bridge writes its settings back to the file, so a file that does not
// exist yet is one with nothing in it yet: made empty, it reads as the
// defaults and shows at once whether the bridge may write there.
bool make_missing_file(const char *path)
{
    // The order of the tests matters: a null path (no file was named) must not reach access(), and
    // errno means something only after access() has failed. Failures other than a missing file
    // pass as true, which leaves them to the reading that follows.
    if (path == nullptr || access(path, F_OK) == 0 || errno != ENOENT) return true;
    if (replace_config_file(path, "")) return true;
    fprintf(stderr, "ambx-bridge: cannot make %s: %s\n", path, strerror(errno));
    return false;
}

// The file's idle time counts unless --idle said otherwise.
bool settle(const tools::CalibrationArguments &calibration, bool idle_given, Options &options)
{
    // Has to come before calibration.settle, which reads the file.
    if (!make_missing_file(calibration.config_path())) return false;
    // Kept apart from options.idle_ns until the file is read. Being optional, it tells a file
    // without the key from one with idle = 0, which is a real setting: keep the last colours.
    std::optional<int64_t> file_idle;
    // Refuses a line that does not parse, and one that comes when the list is already full.
    // Accepted scenes go straight into options in the order of the file, and stay there even if a
    // later line is refused.
    const auto take_scene = [&](std::string_view value) {
        const std::optional<Scene> scene = read_scene(value);
        if (!scene || options.scenes.size() == most_scenes) return false;
        options.scenes.push_back(*scene);
        return true;
    };
    // The keys that the bridge adds to those of the calibration, each with the wording of what it
    // takes and a function that returns false for a bad value. The functions write to locals by
    // reference, so they are good only during this call.
    const frames::OwnKey own_keys[] = {
        {idle_key, idle_range,
         [&](std::string_view value) {
             file_idle = parsing::parse_number(value, 0, longest_idle_seconds);
             return file_idle.has_value();
         }},
        {scene_key, "NAME and effect=... or colours=... (at most 32 scenes)", take_scene}};
    if (!calibration.settle(options.calibration, own_keys)) return false;
    // With idle = 30 in the file, --idle 10 leaves 10 s; without --idle the file's 30 becomes
    // 30,000,000,000 ns; with neither, the default in Options stays.
    if (file_idle && !idle_given) options.idle_ns = *file_idle * nanoseconds_per_second;
    options.config_path = calibration.config_path();
    return true;
}

} // namespace

// Expects a fresh Options: it overwrites the ports below, while http_hosts and scenes are appended
// to. The fields are fit for use only when the result is OptionScan::run.
OptionScan scan_options(int argc, char **argv, Options &options)
{
    // Set before the scan, so that an endpoint given on the command line has the last word.
    options.e131.port = e131_port;
    options.udp_raw.port = udp_raw_default_port;
    options.ddp.port = ddp_default_port;
    options.artnet.port = artnet_port;
    options.light_server.port = light_server_port;
    options.http.port = http_default_port;
    options.hyperion_json.port = hyperion_json_port;
    // An input that this build lacks starts as off. Left on, it would be asked for by a command
    // line that never mentions it; now it is an error only when named with a port.
    options.hyperion_json.on = hyperion_json_built();
#ifndef AMBX_HTTP
    options.http.on = false;
#endif
    bool idle_given = false;
    tools::CalibrationArguments calibration("ambx-bridge");
    const OptionScan scan = tools::scan_command_line(
        argc, argv, command_line, {&calibration}, [&](int code, const char *value) {
            // Once set it stays set through the options that follow. Comparing idle_ns with its
            // default instead would miss an explicit --idle 5, and the file would win over it.
            idle_given = idle_given || code == opt_idle;
            return read_option(code, value, options);
        });
    // Help, version and errors leave here, before settle, so asking for the help never creates a
    // configuration file.
    if (scan != OptionScan::run) return scan;
    // getopt leaves optind at the first word that is no option; a forgotten dash thus ends in an
    // error instead of being ignored.
    if (optind < argc) {
        values.invalid("takes no arguments: ", argv[optind]);
        return OptionScan::invalid;
    }
    // Checked after the whole scan, so that --mqtt-password-file may stand before or after --mqtt.
    if (!options.mqtt.password_file.empty() && options.mqtt.user.empty()) {
        values.invalid("--mqtt-password-file needs a user: --mqtt USER@HOST");
        return OptionScan::invalid;
    }
    // Last, because it may create the file: a command line refused above leaves the disk
    // untouched.
    return settle(calibration, idle_given, options) ? OptionScan::run : OptionScan::invalid;
}

} // namespace ambx::bridge
