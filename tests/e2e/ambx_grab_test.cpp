// ambx-grab on real video that ffmpeg makes: the colours of known regions,
// black bars left out, every pixel format and the PPM stream, a stream cut
// short, what reaches the pipe, and the command line.
#include "testing/process/child_process.h"
#include "tests/support/fifo_recorder.h"
#include "tests/support/frame_bytes.h"
#include "testing/process/run_process.h"
#include "tests/support/refused_system_call.h"
#include "tests/support/temp_fifo.h"
#include "tools/common/version.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace ambx {
namespace {

using Lines = std::vector<std::string>;

// ffmpeg's lavfi sources make YUV; format=rgb24 first keeps drawn colours exact.
std::string film(const std::string &graph, int pictures, const std::string &pix_fmt = "rgb24")
{
    return std::string(FFMPEG) + " -v error -f lavfi -i 'color=c=black:s=320x180,format=rgb24" +
           (graph.empty() ? "" : "," + graph) + "' -frames:v " + std::to_string(pictures) +
           " -f rawvideo -pix_fmt " + pix_fmt + " -";
}

std::string box(int x, int y, int w, int h, const char *colour)
{
    std::ostringstream s;
    s << "drawbox=x=" << x << ":y=" << y << ":w=" << w << ":h=" << h << ":color=" << colour
      << ":t=fill";
    return s.str();
}

// `producer | ambx-grab args`, run by the shell.
test::ProcessResult grab(const std::string &producer, const std::string &args)
{
    return test::run_process(
        {"/bin/sh", "-c", producer + " | " + AMBX_GRAB + " --fps 1000 " + args});
}

Lines lines_of(const std::string &text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Frames that differ from the one before: what the lights showed.
Lines changes(const std::string &text)
{
    Lines shown;
    for (const std::string &line : lines_of(text))
        if (shown.empty() || shown.back() != line) shown.push_back(line);
    return shown;
}

const std::string black = "000000 000000 000000 000000 000000";

// Left fifth red, middle green, right fifth blue, each as tall as the picture.
const std::string three_bands = box(0, 0, 64, 180, "0xFF0000") + "," +
                                box(64, 0, 192, 180, "0x00FF00") + "," +
                                box(256, 0, 64, 180, "0x0000FF");

struct ColourCase {
    const char *name;
    std::string graph;
    std::string args;
    std::string colours;
};

void PrintTo(const ColourCase &c, std::ostream *os) { *os << c.name; }

class RegionColours : public testing::TestWithParam<ColourCase> {};

TEST_P(RegionColours, AreThoseOfThePicture)
{
    const ColourCase &c = GetParam();
    const test::ProcessResult result =
        grab(film(c.graph, 1), "--once --dry-run --size 320x180 " + c.args + " raw:-");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, c.colours + "\n");
}

const std::string five_regions = "--region 0=0,0,0.2,0.5 --region 1=0,0.5,0.2,1 "
                                 "--region 2=0.2,0,0.8,1 --region 3=0.8,0,1,0.5 "
                                 "--region 4=0.8,0.5,1,1";

const ColourCase colour_cases[] = {
    {"OneColourEverywhere", "drawbox=c=0x336699:t=fill", "", "336699 336699 336699 336699 336699"},
    {"FiveBoxesInFiveRegions",
     box(0, 0, 64, 90, "0x102030") + "," + box(0, 90, 64, 90, "0xC0FFEE") + "," +
         box(64, 0, 192, 180, "0x804020") + "," + box(256, 0, 64, 90, "0xFFFFFF") + "," +
         box(256, 90, 64, 90, "0x010203"),
     five_regions, "102030 C0FFEE 804020 FFFFFF 010203"},
    // The default regions: the edges and the middle alone, the top corners
    // a mix in linear light (two fifths red and three green is not 66 99 00).
    {"DefaultRegions", three_bands, "", "AACB00 FF0000 00FF00 0000FF 00CBAA"},
    {"CalibrationFromOptions", "drawbox=c=0xC8C8C8:t=fill", "--brightness 0.5 --gain-blue 0.5",
     "646432 646432 646432 646432 646432"},
    {"LetterboxIsLeftOut", box(0, 30, 320, 120, "0xFF8000"), "",
     "FF8000 FF8000 FF8000 FF8000 FF8000"},
    {"PillarboxIsLeftOut", box(40, 0, 240, 180, "0x00FFFF"), "",
     "00FFFF 00FFFF 00FFFF 00FFFF 00FFFF"},
    {"BarsKeptWithoutBorderDetection", box(0, 30, 320, 120, "0xFFFFFF"),
     "--no-border-detection --region 1=0,0,1,1", "D5D5D5 D5D5D5 D5D5D5 D5D5D5 D5D5D5"},
};

INSTANTIATE_TEST_SUITE_P(Films, RegionColours, testing::ValuesIn(colour_cases),
                         [](const auto &info) { return info.param.name; });

// The same picture in every pixel format and as a PPM stream; its colours
// survive even 5-6-5 bits exactly.
TEST(PixelFormats, GiveTheSameColours)
{
    const std::string expected = "FF0000 FF0000 00FF00 BCBCFF FFFFFF\n";
    const std::string picture =
        box(0, 0, 64, 180, "0xFF0000") + "," + box(64, 0, 192, 180, "0x00FF00") + "," +
        box(256, 0, 64, 180, "0x0000FF") + "," + box(256, 0, 64, 90, "0xFFFFFF");
    const std::string regions = "--region 0=0,0,0.2,1 --region 4=0.8,0,1,0.5";
    for (const char *format : {"rgb24", "bgr24", "rgb0", "bgr0", "rgb565le"}) {
        const test::ProcessResult result = grab(
            film(picture, 1, format), std::string("--once --dry-run --size 320x180 --format ") +
                                          format + " " + regions + " raw:-");
        EXPECT_EQ(result.exit_status, 0) << format << ": " << result.err;
        EXPECT_EQ(result.out, expected) << format;
    }
    const std::string ppm = std::string(FFMPEG) +
                            " -v error -f lavfi -i 'color=c=black:s=320x180," + "format=rgb24," +
                            picture + "' -frames:v 1 -f image2pipe -vcodec ppm -";
    const test::ProcessResult result = grab(ppm, "--once --dry-run " + regions + " ppm:-");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
}

struct StreamCase {
    const char *name;
    std::string producer;
    std::string args;
    Lines shown; // the frames, each that differs from the one before
    std::string error = "";
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class Streams : public testing::TestWithParam<StreamCase> {};

TEST_P(Streams, ShowWhatTheFilmShows)
{
    const StreamCase &c = GetParam();
    const test::ProcessResult result = grab(c.producer, "--dry-run " + c.args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(changes(result.out), c.shown) << result.out;
    EXPECT_EQ(result.err, c.error);
}

// Red for 5 pictures, then the rest black.
const std::string red_then_black = film(box(0, 0, 320, 180, "0xFF0000") + ":enable=lt(n\\,5)", 10);
const std::string red = "FF0000 FF0000 FF0000 FF0000 FF0000";
const std::string blue = "0000FF 0000FF 0000FF 0000FF 0000FF";
const std::string red_and_blue =
    std::string(FFMPEG) + " -v error -f lavfi -i 'color=c=red:s=32x18,format=rgb24," +
    "drawbox=c=blue:t=fill:enable=gte(n\\,1)' -frames:v 2 -f rawvideo -pix_fmt rgb24 -";
const std::string letterbox = box(0, 30, 320, 120, "0x4080C0");
// White subtitles in the lower bar, across the middle of the picture, from the
// second picture on.
const std::string subtitles = box(60, 160, 200, 12, "0xFFFFFF") + ":enable=gte(n\\,1)";

const StreamCase stream_cases[] = {
    {"PictureTurnsBlack", red_then_black, "--size 320x180 raw:-", {red, black}},
    {"EndWritesBlack", red_and_blue, "--size 32x18 raw:-", {red, blue, black}},
    {"KeepLeavesTheLastColours", red_and_blue, "--keep --size 32x18 raw:-", {red, blue}},
    {"TruncatedLastPictureGivesNoFrame",
     red_and_blue + " | head -c 2000",
     "--size 32x18 raw:-",
     {red, black},
     "ambx-grab: the last picture was cut short after 272 bytes: no frame from it\n"},
    {"SubtitlesDoNotShrinkALetterbox",
     film(letterbox + "," + subtitles, 25),
     "--size 320x180 raw:-",
     {"4080C0 4080C0 4080C0 4080C0 4080C0", black}},
};

INSTANTIATE_TEST_SUITE_P(Films, Streams, testing::ValuesIn(stream_cases),
                         [](const auto &info) { return info.param.name; });

// The file sets the colour stage; an option beside it wins.
TEST(Calibration, ComesFromTheConfigFileAndOptions)
{
    test::TempFifo folder;
    const std::string config = folder.folder() + "/grab.conf";
    std::ofstream(config) << "# half as bright\nbrightness = 0.5\ngain-red = 0.5\n";
    const test::ProcessResult result =
        grab(red_and_blue, "--dry-run --size 32x18 --config " + config + " --gain-red 1 raw:-");
    remove(config.c_str());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(changes(result.out), (Lines{"800000 800000 800000 800000 800000",
                                          "000080 000080 000080 000080 000080", black}));
}

// A header beyond the picture limit after a picture that was shown: the grab
// ends with its error, and the lights go black first.
TEST(PictureLimit, AnOversizedPictureMidStreamEndsTheGrabInBlack)
{
    const std::string red_ppm = std::string(FFMPEG) +
                                " -v error -f lavfi -i 'color=c=red:s=32x18,format=rgb24' " +
                                "-frames:v 1 -f image2pipe -vcodec ppm -";
    const test::ProcessResult result =
        grab("{ " + red_ppm + "; printf 'P6 16384 16384 255\\n'; }", "--dry-run ppm:-");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(changes(result.out), (Lines{red, black}));
    EXPECT_EQ(result.err, "ambx-grab: bad PPM picture: a picture larger than the limit of 8192 "
                          "pixels a side and 128 MiB\n");
}

// Into a named pipe as ambxd reads it: 19 bytes per opening.
TEST(Pipe, GetsOneFramePerOpening)
{
    test::TempFifo fifo;
    test::FifoRecorder recorder(fifo.path());
    const test::ProcessResult result =
        grab(red_and_blue, "--size 32x18 --pipe " + fifo.path() + " raw:-");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string header(4, '\0');
    auto frame = [&](const char rgb[3]) {
        std::string bytes = header;
        for (int t = 0; t < 5; ++t) bytes.append(rgb, 3);
        return bytes;
    };
    EXPECT_EQ(recorder.stop(),
              (std::vector<std::string>{frame("\xFF\0\0"), frame("\0\0\xFF"), frame("\0\0\0")}));
}

// A film of 1x1 pictures, each a new colour, none black: every frame slot has
// a change to write, for as long as a test can take.
std::string endless_film(const std::string &folder)
{
    const std::string path = folder + "/film";
    std::string pixels;
    for (int i = 0; i < 100'000; ++i) pixels += {char(1 + i % 255), '\x40', '\x00'};
    std::ofstream(path) << pixels;
    return path;
}

// Stops that land anywhere: while a picture is read, while a frame waits for
// its turn or for the reader, while it is written. The reader stays away
// after each frame as ambxd does, so a stop often finds it between two
// openings; the lights must still end black.
TEST(Stop, AtAnyMomentLeavesTheLightsBlack)
{
    using namespace std::chrono_literals;
    test::TempFifo fifo;
    const std::string film = endless_film(fifo.folder());
    const std::string black_frame = test::frame_text({0, 0, 0, 0, 0});
    std::mt19937 random(std::random_device{}());
    const int stops[] = {SIGINT, SIGTERM, SIGHUP};
    for (int run = 0; run < 20; ++run) {
        test::FifoRecorder recorder(fifo.path(), 10ms);
        test::ChildProcess grab(
            {AMBX_GRAB, "--fps", "1000", "--size", "1x1", "--pipe", fifo.path(), "raw:" + film});
        ASSERT_TRUE(recorder.wait_for_openings(1 + random() % 8, 10s)) << grab.err();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 12'500));
        const int stop = stops[run % 3];
        grab.signal(stop);
        EXPECT_EQ(grab.wait_for_exit(15s), 0) << "signal " << stop << ": " << grab.err();
        const std::vector<std::string> openings = recorder.stop();
        ASSERT_FALSE(openings.empty());
        EXPECT_EQ(openings.back(), black_frame) << "run " << run << ", signal " << stop;
    }
    remove(film.c_str());
}

// A source that never gives a picture (a restored cast of a still screen
// sends none): --once gives up at --wait with a line instead of waiting for
// ever. The test holds the FIFO open for writing, so it opens and stays silent.
TEST(Once, GivesUpWhenNoPictureComesWithinTheWait)
{
    test::TempFifo fifo;
    const int writer = open(fifo.path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const test::ProcessResult result = test::run_process(
        {AMBX_GRAB, "--once", "--dry-run", "--wait", "1", "--size", "4x4", "raw:" + fifo.path()});
    close(writer);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.err, "ambx-grab: no picture came within 1 s (--wait)\n");
    EXPECT_EQ(result.out, "");
}

struct FailureCase {
    const char *name;
    std::string producer;
    std::string args;
    int status;
    std::string error; // a part of standard error
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class Failures : public testing::TestWithParam<FailureCase> {};

TEST_P(Failures, SayWhyAndExitWithTheirStatus)
{
    const FailureCase &c = GetParam();
    const test::ProcessResult result = grab(c.producer, c.args);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("ambx-grab: ", 0), 0u) << "named, not by its path: " << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1 - (c.status == 2 ? 24 : 0))
        << "one line of error: " << result.err;
}

const FailureCase failure_cases[] = {
    {"NoSource", "true", "--size 4x4", 2, "give one SOURCE"},
    {"UnknownOption", "true", "--bogus raw:-", 2, "ambx-grab: unrecognized option '--bogus'"},
    {"UnknownSource", "true", "v4l2:/dev/video0", 2, "SOURCE is raw:PATH"},
    {"RawWithoutSize", "true", "raw:-", 2, "raw: needs --size WxH"},
    {"BadSize", "true", "--size 320 raw:-", 2, "--size takes WxH"},
    {"ZeroSize", "true", "--size 0x90 raw:-", 2, "--size takes WxH"},
    {"BadFormat", "true", "--size 4x4 --format yuv420p raw:-", 2, "--format takes rgb24"},
    {"RegionOutOfRange", "true", "--region 5=0,0,1,1 --size 4x4 raw:-", 2, "--region takes"},
    {"RegionBackwards", "true", "--region 1=0.5,0,0.2,1 --size 4x4 raw:-", 2, "wants X0 below X1"},
    {"FpsZero", "true", "--fps 0 --size 4x4 raw:-", 2, "--fps takes a whole number"},
    {"DelayTooLong", "true", "--delay 10001 --size 4x4 raw:-", 2, "--delay takes"},
    {"BadGamma", "true", "--gamma 0 --size 4x4 raw:-", 2, "--gamma takes a number from 0.1"},
    {"MissingConfig", "true", "--config /nonexistent.conf --size 4x4 raw:-", 2,
     "cannot read /nonexistent.conf"},
    {"SizeForPpm", "true", "--size 4x4 ppm:-", 2, "--size is for raw:"},
    {"BadFbGeometry", "true", "--fb-geometry 8x4 fb:/dev/null", 2, "--fb-geometry 8x4 wants"},
    {"FbGeometryForRaw", "true", "--fb-geometry 8x4,32 --size 4x4 raw:-", 2,
     "--fb-geometry is for fb:"},
    {"KeepTryingForRaw", "true", "--keep-trying --size 4x4 raw:-", 2,
     "--keep-trying is for the portal and pipewire:"},
    {"PortalTokenForPipeWire", "true", "--portal-token /nonexistent pipewire:42", 2,
     "--portal-token is for the portal"},
    {"MissingInputFile", "true", "--size 4x4 raw:/nonexistent/film", 1,
     "cannot open /nonexistent/film"},
    {"NotAPpm", "printf 'P5 4 4 255\\n'", "ppm:-", 1, "not a binary PPM (P6) picture"},
    {"SixteenBitPpm", "printf 'P6 4 4 65535\\n'", "ppm:-", 1, "only 8-bit pictures"},
    {"PpmBeyondThePictureLimit", "printf 'P6 16384 16384 255\\n'", "ppm:-", 1,
     "bad PPM picture: a picture larger than the limit of 8192 pixels a side and 128 MiB"},
    {"SizeBeyondThePictureLimit", "true", "--size 32768x32769 --format rgb0 raw:-", 2,
     "--size 32768x32769 makes pictures larger than the limit of 8192 pixels a side and 128 MiB"},
    {"FbGeometryBeyondThePictureLimit", "true", "--fb-geometry 65536x65536,32 fb:/dev/null", 2,
     "--fb-geometry 65536x65536,32 is larger than the limit of 8192 pixels a side and 128 MiB"},
    {"OnceWithoutPicture", "true", "--once --dry-run --size 4x4 raw:-", 1,
     "ended before its first picture"},
    // ffmpeg's own complaint about the pipe that ambx-grab closed is not ambx-grab's error.
    {"MissingPipe", red_and_blue + " 2>/dev/null", "--size 32x18 --pipe /nonexistent/pipe raw:-", 1,
     "/nonexistent/pipe does not exist"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, Failures, testing::ValuesIn(failure_cases),
                         [](const auto &info) { return info.param.name; });

// The framebuffer source reached through SOURCE: a plain file in a 16-bit
// layout, red in its left half and blue in its right.
TEST(Framebuffer, FileOfAGivenLayoutGivesItsColours)
{
    test::TempFifo folder;
    const std::string path = folder.folder() + "/fb";
    std::string pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            pixels += x < 5 ? std::string("\x00\xF8", 2) : std::string("\x1F\x00", 2);
    std::ofstream(path) << pixels;
    const test::ProcessResult result = test::run_process(
        {AMBX_GRAB, "--once", "--dry-run", "--fb-geometry", "10x4,16", "fb:" + path});
    remove(path.c_str());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "FF0000 FF0000 BC00BC 0000FF 0000FF\n");
}

// `ambx-grab --dry-run | head -1`: once head has its line, the grab ends
// with status 0 rather than grabbing the 100,000 pictures of its stream (or
// the X11 screen for ever) into a closed pipe.
TEST(DryRun, EndsWhenItsOutputIsClosed)
{
    const test::ProcessResult result = test::run_process(
        {"/bin/sh", "-c",
         std::string("{ head -c 4800000 /dev/zero | ") + AMBX_GRAB +
             " --fps 1000 --dry-run --size 4x4 raw:-; echo \"ambx-grab ended with $?\" >&2; } "
             "| head -1"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, black + "\n");
    EXPECT_EQ(result.err, "ambx-grab ended with 0\n");
}

// A kernel that refuses the wake-up timer or a signal's handler would leave
// the grab blocked without a bound, or killed by Ctrl-C before its black
// frame: it says so and fails. A filter set in a death test's child makes
// the refusal, and the child then becomes ambx-grab on a film of two
// pictures: the second grab is the first with the timer armed.
TEST(KernelRefusals, AreSaidAndFail)
{
    if (!test::system_calls_can_be_refused) GTEST_SKIP() << "no system call filter here";
    test::TempFifo folder;
    const std::string film = folder.folder() + "/film";
    std::ofstream(film) << std::string(2 * 4 * 4 * 3, '\x40');
    struct Case {
        long number;
        int argument;
        uint32_t value;
        const char *said;
    };
    const Case cases[] = {
        {SYS_timer_settime, 1, TIMER_ABSTIME,
         "ambx-grab: cannot arm its wake-up timer, without which a grab may wait for ever"},
        {SYS_rt_sigaction, 0, SIGHUP, "ambx-grab: cannot catch SIGHUP: Operation not permitted"},
        {SYS_rt_sigaction, 0, SIGALRM, "ambx-grab: cannot catch SIGALRM: Operation not permitted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EXIT(
            {
                if (!test::refuse_system_call(c.number, c.argument, c.value, EPERM)) _exit(3);
                const int nowhere = open("/dev/null", O_WRONLY);
                dup2(nowhere, STDOUT_FILENO);
                execl(AMBX_GRAB, AMBX_GRAB, "--dry-run", "--size", "4x4", ("raw:" + film).c_str(),
                      nullptr);
                _exit(4);
            },
            testing::ExitedWithCode(1), c.said);
    }
    remove(film.c_str());
}

TEST(CommandLine, ShowsRegionsAndVersion)
{
    const test::ProcessResult regions =
        test::run_process({AMBX_GRAB, "--show-regions", "--region", "2=0.25,0,0.75,1"});
    EXPECT_EQ(regions.exit_status, 0);
    EXPECT_NE(regions.out.find("1        0      0      0.2    1      0 and 2      0 and 3\n"),
              std::string::npos)
        << regions.out;
    EXPECT_NE(regions.out.find("2        0.25   0      0.75   1      1 and 4      1 and 2\n"),
              std::string::npos)
        << regions.out;
    const test::ProcessResult version = test::run_process({AMBX_GRAB, "--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, std::string("ambx-grab ") + tools::version + "\n");
}

} // namespace
} // namespace ambx
