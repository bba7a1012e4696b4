#include "tools/ambx-grab/options.h"

#include "tools/common/bridge_arguments.h"
#include "tools/common/calibration_arguments.h"
#include "tools/ambx-grab/picture_limit.h"
#include "tools/ambx-grab/pixel_formats.h"
#include "parsing/arguments.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace ambx::grab {
namespace {

const char usage[] =
    "Usage: ambx-grab [OPTION]... SOURCE\n"
    "       ambx-grab --show-regions [--region N=X0,Y0,X1,Y1]...\n"
    "Turns pictures into colour frames for ambxd: five colours from regions of each\n"
    "picture, written into its named pipe, one frame per opening.\n"
    "\n"
    "SOURCE is one of:\n"
    "  raw:PATH      raw pictures of --size and --format from PATH (- standard input)\n"
    "  ppm:PATH      binary PPM (P6) pictures from PATH (- standard input)\n"
    "  fb:DEVICE     the Linux framebuffer, such as fb:/dev/fb0\n"
    "  x11[:DISPLAY] the X11 screen (default $DISPLAY)\n"
    "  portal        the screen of a Wayland desktop, through its screen cast portal\n"
    "  pipewire:NODE a PipeWire video node, by id, object.serial or node.name\n"
    "\n"
    "  --size WxH              the size of raw pictures\n"
    "  --format F              raw pixels: rgb24 (default), bgr24, rgb0, bgr0,\n"
    "                          rgb565le\n"
    "  --fb-geometry WxH,BPP[,LINE]  reads fb:PATH as a plain file of that layout\n"
    "  --window ID             x11: this window instead of the whole screen\n"
    "  --portal-token FILE     portal: keeps the portal's restore token in FILE\n"
    "                          (default $XDG_STATE_HOME/ambx/portal-token)\n"
    "  --keep-trying           portal, pipewire: when the picture goes, black, then\n"
    "                          waits for it to come back instead of ending\n"
    "  --region N=X0,Y0,X1,Y1  triplet N (0-4) from this part of the picture, in\n"
    "                          fractions of the picture without its black bars\n"
    "  --step N                reads one pixel in N x N (default: by picture size)\n"
    "  --no-border-detection   keeps black bars in the regions\n"
    "  --smooth MS             follows the picture with a time constant of MS ms\n"
    "                          (default 0: at once)\n"
    "  --fps N                 at most N pictures a second, 1 to 1000 (default 25)\n"
    "  --delay MS              holds every frame back by MS milliseconds, up to 10000\n"
    "  --keep                  leaves the lights on at the end (default: black)\n"
    "  --once                  one picture: prints its colours, writes one frame\n"
    "  --dry-run               prints the frames' colours instead of writing them\n"
    "  --show-regions          prints the regions and the lights each triplet drives\n"
    "  --pipe PATH             the named pipe (default /tmp/AMBXPIPE)\n"
    "  --wait S                gives up when no reader opens the pipe within S s\n"
    "                          (default 10)\n"
    "  --bridge [ADDRESS:]PORT sends to ambx-bridge's light server instead of the\n"
    "                          pipe (ADDRESS default 127.0.0.1; its port is 19333)\n"
    "  --priority N            the bridge's priority, 0 to 254, lower wins\n"
    "                          (default 150: below a lighting desk)\n"
    "  -h, --help              this help\n"
    "  --version               the version number\n"
    "\n";

const char exit_text[] =
    "\n"
    "Exit status: 0 at the end of the pictures or on Ctrl-C, SIGTERM or SIGHUP (the\n"
    "lights go black first), 1 when the source or the pipe failed, 2 for a wrong\n"
    "command line.\n";

enum LongOnly {
    opt_size = 256,
    opt_format,
    opt_fb_geometry,
    opt_window,
    opt_portal_token,
    opt_keep_trying,
    opt_region,
    opt_step,
    opt_no_border_detection,
    opt_smooth,
    opt_fps,
    opt_delay,
    opt_keep,
    opt_once,
    opt_dry_run,
    opt_show_regions,
    opt_pipe,
    opt_wait,
    opt_version,
};

std::vector<option> long_options()
{
    std::vector<option> table = {
        {"size", required_argument, nullptr, opt_size},
        {"format", required_argument, nullptr, opt_format},
        {"fb-geometry", required_argument, nullptr, opt_fb_geometry},
        {"window", required_argument, nullptr, opt_window},
        {"portal-token", required_argument, nullptr, opt_portal_token},
        {"keep-trying", no_argument, nullptr, opt_keep_trying},
        {"region", required_argument, nullptr, opt_region},
        {"step", required_argument, nullptr, opt_step},
        {"no-border-detection", no_argument, nullptr, opt_no_border_detection},
        {"smooth", required_argument, nullptr, opt_smooth},
        {"fps", required_argument, nullptr, opt_fps},
        {"delay", required_argument, nullptr, opt_delay},
        {"keep", no_argument, nullptr, opt_keep},
        {"once", no_argument, nullptr, opt_once},
        {"dry-run", no_argument, nullptr, opt_dry_run},
        {"show-regions", no_argument, nullptr, opt_show_regions},
        {"pipe", required_argument, nullptr, opt_pipe},
        {"wait", required_argument, nullptr, opt_wait},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, opt_version},
    };
    tools::CalibrationArguments::add_options(table);
    tools::BridgeArguments::add_options(table);
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

constexpr double longest_seconds = 1e9; // keeps nanoseconds within 64 bits
// The screen is the background that anything set on purpose covers: a
// lighting desk at E1.31's default priority (rank 100), raw UDP (100), and a
// light-server client that keeps the protocol's default (128) all win.
constexpr int default_priority = 150;
constexpr int64_t ns_per_ms = 1'000'000;

bool invalid(const char *what, std::string_view value = "")
{
    return tools::refuse("ambx-grab", "%s%.*s", what, static_cast<int>(value.size()), value.data());
}

bool parse_size(const char *text, Options &options)
{
    const std::string_view size(text);
    const size_t x = size.find('x');
    const auto width = parsing::parse_number(size.substr(0, x), 1, 65535);
    const auto height = x == std::string_view::npos
                            ? std::nullopt
                            : parsing::parse_number(size.substr(x + 1), 1, 65535);
    if (!width || !height) return invalid("--size takes WxH, such as 160x90, not ", text);
    options.width = static_cast<int>(*width);
    options.height = static_cast<int>(*height);
    return true;
}

bool parse_format(const char *text, Options &options)
{
    const std::optional<PixelFormat> format = raw_pixel_format(text);
    if (!format)
        return tools::refuse("ambx-grab", "--format takes %s, not %s", raw_pixel_format_names,
                             text);
    options.format = *format;
    return true;
}

bool parse_region_option(const char *text, Options &options)
{
    const std::string_view value(text);
    const auto index = parsing::parse_number(value.substr(0, value.find('=')), 0, 4);
    if (!index || value.find('=') == std::string_view::npos)
        return invalid("--region takes N=X0,Y0,X1,Y1 with N from 0 to 4, not ", text);
    const char *wrong = parse_region(value.substr(value.find('=') + 1),
                                     options.analyser.regions[static_cast<size_t>(*index)]);
    return wrong == nullptr || tools::refuse("ambx-grab", "--region %s %s", text, wrong);
}

bool parse_fb_geometry(const char *text, Options &options)
{
    const char *wrong = parse_framebuffer_geometry(text, options.fb_layout);
    if (wrong == nullptr) {
        options.fb_geometry = text;
        return true;
    }
    return tools::refuse("ambx-grab", "--fb-geometry %s %s", text, wrong);
}

bool parse_whole(const char *name, const char *text, int64_t min, int64_t max, int64_t &value)
{
    const std::optional<int64_t> number = parsing::parse_number(text, min, max);
    if (!number)
        return tools::refuse("ambx-grab", "%s takes a whole number from %lld to %lld, not %s", name,
                             static_cast<long long>(min), static_cast<long long>(max), text);
    value = *number;
    return true;
}

bool parse_milliseconds(const char *name, const char *text, int64_t max, int64_t &ns)
{
    int64_t ms = 0;
    if (!parse_whole(name, text, 0, max, ms)) return false;
    ns = ms * ns_per_ms;
    return true;
}

bool parse_seconds(const char *text, int64_t &ns)
{
    const std::optional<double> seconds = parsing::parse_decimal(text, 0, longest_seconds);
    if (!seconds) return invalid("not a number of seconds: ", text);
    ns = std::llround(*seconds * 1e9);
    return true;
}

bool take_option(int code, Options &options, tools::CalibrationArguments &calibration,
                 tools::BridgeArguments &bridge)
{
    if (tools::BridgeArguments::owns(code)) return bridge.read_option(code, optarg);
    int64_t value = 0;
    switch (code) {
    case opt_size: return parse_size(optarg, options);
    case opt_format: return parse_format(optarg, options);
    case opt_fb_geometry: return parse_fb_geometry(optarg, options);
    case opt_window:
        if (!parse_whole("--window", optarg, 1, UINT32_MAX, value)) return false;
        options.window = static_cast<uint32_t>(value);
        return true;
    case opt_portal_token: options.portal_token = optarg; return true;
    case opt_keep_trying: options.keep_trying = true; return true;
    case opt_region: return parse_region_option(optarg, options);
    case opt_step:
        if (!parse_whole("--step", optarg, 1, 1000, value)) return false;
        options.analyser.step = static_cast<int>(value);
        return true;
    case opt_no_border_detection: options.analyser.detect_borders = false; return true;
    case opt_smooth: return parse_milliseconds("--smooth", optarg, 60'000, options.smooth_ns);
    case opt_fps:
        if (!parse_whole("--fps", optarg, 1, 1000, value)) return false;
        options.grab_period_ns = 1'000'000'000 / value;
        return true;
    case opt_delay: return parse_milliseconds("--delay", optarg, 10'000, options.delay_ns);
    case opt_keep: options.keep = true; return true;
    case opt_once: options.once = true; return true;
    case opt_dry_run: options.dry_run = true; return true;
    case opt_show_regions: options.show_regions = true; return true;
    case opt_pipe: options.pipe_path = optarg; return true;
    case opt_wait: return parse_seconds(optarg, options.wait_ns);
    default:
        if (tools::CalibrationArguments::owns(code) && calibration.read_option(code, optarg))
            return true;
        return tools::point_to_help("ambx-grab"); // getopt or take has said what is wrong
    }
}

// "raw:PATH", "ppm:PATH", "fb:DEVICE", "x11", "x11:DISPLAY", "portal" or
// "pipewire:NODE".
bool parse_source(const char *text, Options &options)
{
    const std::string_view source(text);
    struct Prefix {
        const char *text;
        SourceKind kind;
    };
    for (const Prefix p : {Prefix{"raw:", SourceKind::raw}, Prefix{"ppm:", SourceKind::ppm},
                           Prefix{"fb:", SourceKind::framebuffer}, Prefix{"x11:", SourceKind::x11},
                           Prefix{"pipewire:", SourceKind::pipewire}}) {
        if (source.starts_with(p.text) && source.size() > strlen(p.text)) {
            options.source = p.kind;
            options.source_path = text + strlen(p.text);
            return true;
        }
    }
    if (source == "x11" || source == "portal") {
        options.source = source == "x11" ? SourceKind::x11 : SourceKind::portal;
        options.source_path = nullptr;
        return true;
    }
    return invalid("SOURCE is raw:PATH, ppm:PATH, fb:DEVICE, x11[:DISPLAY], portal or "
                   "pipewire:NODE, not ",
                   text);
}

bool check_source(char *const *words, int count, Options &options)
{
    if (options.show_regions) return count == 0 || invalid("--show-regions takes no SOURCE");
    if (count != 1) return invalid("give one SOURCE, such as raw:- or fb:/dev/fb0");
    if (!parse_source(words[0], options)) return false;
    const bool raw = options.source == SourceKind::raw;
    if (raw && options.width == 0) return invalid("raw: needs --size WxH");
    if (!raw && options.width != 0) return invalid("--size is for raw: sources only");
    // Only now is the pixel size known, whatever the order of the options.
    if (raw && !picture_fits(options.width, options.height,
                             size_t(options.width) * options.format.bytes_per_pixel))
        return tools::refuse("ambx-grab", "--size %dx%d makes pictures " AMBX_BEYOND_PICTURE_LIMIT,
                             options.width, options.height);
    if (options.fb_geometry != nullptr && options.source != SourceKind::framebuffer)
        return invalid("--fb-geometry is for fb: sources only");
    if (options.window != 0 && options.source != SourceKind::x11)
        return invalid("--window is for x11 sources only");
    if (options.portal_token != nullptr && options.source != SourceKind::portal)
        return invalid("--portal-token is for the portal source only");
    if (options.keep_trying && options.source != SourceKind::portal &&
        options.source != SourceKind::pipewire)
        return invalid("--keep-trying is for the portal and pipewire: sources only");
    return true;
}

} // namespace

OptionScan scan_options(int argc, char **argv, Options &options)
{
    tools::name_in_getopt_messages(argv, "ambx-grab");
    const std::vector<option> table = long_options();
    tools::CalibrationArguments calibration("ambx-grab");
    tools::BridgeArguments bridge("ambx-grab", default_priority);
    int code;
    while ((code = getopt_long(argc, argv, "h", table.data(), nullptr)) != -1) {
        if (code == 'h') {
            printf("%s%s%s", usage, tools::CalibrationArguments::help, exit_text);
            return OptionScan::answered;
        }
        if (code == opt_version) return tools::show_version("ambx-grab");
        if (!take_option(code, options, calibration, bridge)) return OptionScan::invalid;
    }
    if (!check_source(argv + optind, argc - optind, options)) return OptionScan::invalid;
    if (!bridge.settle(options.bridge)) return OptionScan::invalid;
    if (!calibration.settle(options.calibration)) {
        tools::point_to_help("ambx-grab");
        return OptionScan::invalid;
    }
    return OptionScan::run;
}

} // namespace ambx::grab
