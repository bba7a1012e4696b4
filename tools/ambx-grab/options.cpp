/*
 * Turns the command line into an Options in two stages. The scan hands over each option as it
 * comes, and its value is checked on its own and stored; only afterwards is the remaining word
 * read as the source and compared with the stored options, so the order in which they were typed
 * does not matter. Fields left at their defaults double as "not given" in that second stage. Text
 * values are kept as pointers into argv rather than copied, so argv must outlive the Options.
 */
#include "tools/ambx-grab/options.h"

#include "parsing/arguments.h"
#include "tools/ambx-grab/picture_limit.h"
#include "tools/ambx-grab/pixel_formats.h"
#include "tools/common/bridge_arguments.h"
#include "tools/common/calibration_arguments.h"
#include "tools/common/option_values.h"

#include <cstring>
#include <string_view>

namespace ambx::grab {
namespace {

// The defaults named in this text are typed by hand, apart from the pipe's path, which the macro
// joins in. A changed default has to be changed here too: 25 pictures a second is grab_period_ns,
// 10 s is wait_ns and 150 is default_priority.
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
    "  --pipe PATH             the named pipe (default " AMBX_PIPE_PATH ")\n"
    "  --wait S                gives up when no reader opens the pipe within S s\n"
    "                          (default 10), and with --once when no picture comes\n"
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

// Codes start at 256, above every character value, so none can be mistaken for the letter of a
// short option such as -h.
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
};

// A new option needs a code in LongOnly, a row here and a case in read_option. With a null third
// field, getopt_long returns the code in the fourth instead of storing it through a pointer.
const option own_options[] = {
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
};

// The shared calibration options are printed between the two texts, which is why the exit status
// is kept out of usage.
const char *const help[] = {usage, tools::CalibrationArguments::help, exit_text};
constexpr tools::ToolCommandLine command_line{"ambx-grab", "", own_options, help};
constexpr tools::OptionValues values{"ambx-grab", tools::RangeWording::whole_number};

// The screen is the background that anything set on purpose covers: a
// lighting desk at E1.31's default priority (rank 100), raw UDP (100), and a
// light-server client that keeps the protocol's default (128) all win.
constexpr int default_priority = 150;

// Stores the size only when both numbers are good, so a width of 0 goes on meaning that --size was
// not given. The range here only bounds the numbers: 9000x10 passes, and check_source refuses it
// against the picture limit once the pixel format is settled.
bool parse_size(const char *text, Options &options)
{
    const std::string_view size(text);
    const size_t x = size.find('x');
    // Without an x, find gives npos and the whole text is read as the width, so "160" yields a
    // valid width; the missing height is what gets it refused.
    const auto width = parsing::parse_number(size.substr(0, x), 1, 65535);
    const auto height = x == std::string_view::npos
                            ? std::nullopt
                            : parsing::parse_number(size.substr(x + 1), 1, 65535);
    if (!width || !height) return values.invalid("--size takes WxH, such as 160x90, not ", text);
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

// For "2=0,0,0.5,1" the index is 2 and "0,0,0.5,1" goes to parse_region, which writes straight
// into regions[2]. Triplets that no --region names keep their default region, and a later --region
// for the same triplet replaces the earlier one.
bool parse_region_option(const char *text, Options &options)
{
    const std::string_view value(text);
    const auto index = parsing::parse_number(value.substr(0, value.find('=')), 0, 4);
    // The search for the equals sign is needed besides the index: a bare "2" parses as a good
    // index, and the substr below would then start at npos + 1, which is 0, and read the index as
    // the region.
    if (!index || value.find('=') == std::string_view::npos)
        return values.invalid("--region takes N=X0,Y0,X1,Y1 with N from 0 to 4, not ", text);
    // The result is null on success, otherwise the end of a sentence that begins with the option
    // and its value.
    const char *wrong = parse_region(value.substr(value.find('=') + 1),
                                     options.analyser.regions[static_cast<size_t>(*index)]);
    return wrong == nullptr || tools::refuse("ambx-grab", "--region %s %s", text, wrong);
}

// Keeps the layout for reading pixels and the typed text as the mark that the option was given,
// which check_source tests. The text is set only after the layout has parsed.
bool parse_fb_geometry(const char *text, Options &options)
{
    const char *wrong = parse_framebuffer_geometry(text, options.fb_layout);
    if (wrong == nullptr) {
        options.fb_geometry = text;
        return true;
    }
    return tools::refuse("ambx-grab", "--fb-geometry %s %s", text, wrong);
}

// Checks one value by itself; whether it suits the source is left to check_source, since the
// source is not known yet. Options arrive one at a time, so a repeated one overwrites what the
// earlier one stored.
bool read_option(int code, const char *value, Options &options)
{
    switch (code) {
    case opt_size: return parse_size(value, options);
    case opt_format: return parse_format(value, options);
    case opt_fb_geometry: return parse_fb_geometry(value, options);
    // The range starts at 1 because 0 stands for the root window and for the option not being
    // given.
    case opt_window: return values.whole_number("--window", value, 1, UINT32_MAX, options.window);
    case opt_portal_token: options.portal_token = value; return true;
    case opt_keep_trying: options.keep_trying = true; return true;
    case opt_region: return parse_region_option(value, options);
    // 0 would mean a step picked from the picture's size, so it cannot be typed; leaving the
    // option out gives that.
    case opt_step: return values.whole_number("--step", value, 1, 1000, options.analyser.step);
    case opt_no_border_detection: options.analyser.detect_borders = false; return true;
    // Times are stored in nanoseconds: the longest smoothing, 60000 ms, is 60000000000 ns, which
    // needs the 64-bit field.
    case opt_smooth: return values.milliseconds("--smooth", value, 60'000, options.smooth_ns);
    case opt_fps: return values.frames_per_second(value, options.grab_period_ns);
    case opt_delay: return values.milliseconds("--delay", value, 10'000, options.delay_ns);
    case opt_keep: options.keep = true; return true;
    case opt_once: options.once = true; return true;
    case opt_dry_run: options.dry_run = true; return true;
    case opt_show_regions: options.show_regions = true; return true;
    case opt_pipe: options.pipe_path = value; return true;
    case opt_wait: return values.seconds(value, options.wait_ns);
    default: return false; // the scan hands over only the options above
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
    // The size test asks for at least one character after the colon, so "raw:" alone falls through
    // to the refusal at the end.
    for (const Prefix p : {Prefix{"raw:", SourceKind::raw}, Prefix{"ppm:", SourceKind::ppm},
                           Prefix{"fb:", SourceKind::framebuffer}, Prefix{"x11:", SourceKind::x11},
                           Prefix{"pipewire:", SourceKind::pipewire}}) {
        if (source.starts_with(p.text) && source.size() > strlen(p.text)) {
            options.source = p.kind;
            // Points at the rest of the word in argv, which is already null-terminated. Only the
            // prefix is cut off, so "x11::0" leaves ":0", colon included.
            options.source_path = text + strlen(p.text);
            return true;
        }
    }
    // Only the bare words match here. "x11:" with nothing after it is neither this nor a prefix
    // match and is refused; a null path is how x11 without a display is told apart.
    if (source == "x11" || source == "portal") {
        options.source = source == "x11" ? SourceKind::x11 : SourceKind::portal;
        options.source_path = nullptr;
        return true;
    }
    return values.invalid("SOURCE is raw:PATH, ppm:PATH, fb:DEVICE, x11[:DISPLAY], portal or "
                          "pipewire:NODE, not ",
                          text);
}

// Takes the words left after the options and holds the rules that join several options. It must
// run after the whole scan, or an option typed later would escape them.
bool check_source(char *const *words, int count, Options &options)
{
    // Showing regions opens no source, so this returns before the source rules, and options.source
    // keeps its default.
    if (options.show_regions) return count == 0 || values.invalid("--show-regions takes no SOURCE");
    if (count != 1) return values.invalid("give one SOURCE, such as raw:- or fb:/dev/fb0");
    if (!parse_source(words[0], options)) return false;
    const bool raw = options.source == SourceKind::raw;
    // Relies on parse_size never storing 0. Raw pixels carry no header, so their size can come
    // only from the option.
    if (raw && options.width == 0) return values.invalid("raw: needs --size WxH");
    if (!raw && options.width != 0) return values.invalid("--size is for raw: sources only");
    // Only now is the pixel size known, whatever the order of the options.
    if (raw && !picture_fits(options.width, options.height,
                             size_t(options.width) * options.format.bytes_per_pixel))
        return tools::refuse("ambx-grab", "--size %dx%d makes pictures " AMBX_BEYOND_PICTURE_LIMIT,
                             options.width, options.height);
    // From here on each option that belongs to particular sources is refused with any other,
    // recognised by no longer having its default value.
    if (options.fb_geometry != nullptr && options.source != SourceKind::framebuffer)
        return values.invalid("--fb-geometry is for fb: sources only");
    if (options.window != 0 && options.source != SourceKind::x11)
        return values.invalid("--window is for x11 sources only");
    if (options.portal_token != nullptr && options.source != SourceKind::portal)
        return values.invalid("--portal-token is for the portal source only");
    if (options.keep_trying && options.source != SourceKind::portal &&
        options.source != SourceKind::pipewire)
        return values.invalid("--keep-trying is for the portal and pipewire: sources only");
    return true;
}

} // namespace

// The options are complete only when this returns run; after any other result they may be partly
// filled and must not be used.
OptionScan scan_options(int argc, char **argv, Options &options)
{
    // Both helpers collect their own options during the scan, which holds pointers to them, and
    // fill their part of the Options in settle once every option has been seen.
    tools::CalibrationArguments calibration("ambx-grab");
    tools::BridgeArguments bridge("ambx-grab", default_priority);
    const OptionScan scan = tools::scan_command_line(
        argc, argv, command_line, {&calibration, &bridge},
        [&](int code, const char *value) { return read_option(code, value, options); });
    // Help and version end here as well as errors, so neither needs a source on the command line.
    if (scan != OptionScan::run) return scan;
    // After the scan, optind is the index of the first word that is not an option, so argc -
    // optind counts the sources given.
    if (!check_source(argv + optind, argc - optind, options)) return OptionScan::invalid;
    if (!bridge.settle(options.bridge)) return OptionScan::invalid;
    if (!calibration.settle(options.calibration)) {
        tools::point_to_help("ambx-grab");
        return OptionScan::invalid;
    }
    return OptionScan::run;
}

} // namespace ambx::grab
