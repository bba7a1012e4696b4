// ambx-frame seen from the reader's end of a named pipe: the bytes of every
// opening, what the program prints, and how it ends.
#include "tests/support/frame_bytes.h"
#include "testing/process/child_process.h"
#include "tests/support/fifo_recorder.h"
#include "testing/process/run_process.h"
#include "tests/support/temp_fifo.h"
#include "tools/common/version.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using Frames = std::vector<std::string>;

// Runs the built ambx-frame as a child process on a temporary named pipe and checks it from
// outside: one recorded string per opening of the pipe, both output streams and the exit status.
// Most tests go through run_frame, which sets the pipe and the pace, and build the expected
// closing line with report. Where frames are checked, a recorder is listening before the program
// starts and is stopped after it has ended, so the recording is complete. The pipe fault tests
// leave the recorder out, and the signal test starts the program itself because it must act while
// it runs.
std::string frame(const std::array<uint32_t, 5> &triplets) { return test::frame_text(triplets); }

// The frame that turns everything off. It stands above the tables that copy it, because globals in
// one file are initialised in the order of their definition.
const std::string black = frame({0, 0, 0, 0, 0});

std::string report(size_t frames, const std::string &path)
{
    // Only a count of exactly 1 takes the singular, so a run that wrote nothing reports "0
    // frames".
    return "ambx-frame: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
           " written to " + path + "\n";
}

// Frames are paced slowly: a reader that has not closed the opening of one
// frame by the time the next is written gets both, and the machine that runs
// the tests may be busy.
test::ProcessResult run_frame(const std::string &pipe, std::vector<std::string> args,
                              test::ProcessOptions options = {})
{
    // Five frames a second leave 200 ms between one frame and the next.
    std::vector<std::string> argv{AMBX_FRAME, "--fps", "5", "--pipe", pipe};
    // The case's arguments come after the defaults, so a case can give --fps a second time, as
    // FpsZero does.
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run_process(argv, options);
}

// The members with defaults come last, so a case that succeeds silently can end its initialiser
// after the frames.
struct WrittenCase {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    // One entry per opening, in order; an empty list means that nothing may reach the reader.
    Frames frames;
    int status = 0;
    std::string error = "";  // what standard error must hold
    std::string prints = ""; // on standard output before the count
};

// GoogleTest finds this by argument-dependent lookup and shows the case by its name; without it, a
// failure would print the raw bytes of the struct.
void PrintTo(const WrittenCase &c, std::ostream *os) { *os << c.name; }

class FramesWritten : public testing::TestWithParam<WrittenCase> {};

TEST_P(FramesWritten, OneFramePerOpening)
{
    const WrittenCase &c = GetParam();
    test::TempFifo fifo;
    test::FifoRecorder recorder(fifo.path());
    test::ProcessOptions options;
    options.input = c.input;
    const test::ProcessResult result = run_frame(fifo.path(), c.args, options);
    // The program has exited by now, so its last frame is in the recording.
    EXPECT_EQ(recorder.stop(), c.frames);
    EXPECT_EQ(result.exit_status, c.status);
    // The count is due after a failure too: input that goes bad on its second line still reports
    // the one frame written before it.
    EXPECT_EQ(result.out, c.prints + report(c.frames.size(), fifo.path()));
    // An empty error is found in any text, so this line checks nothing for a quiet case; the
    // condition below then demands silence.
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    if (c.error.empty()) {
        EXPECT_EQ(result.err, "");
    }
}

const WrittenCase written_cases[] = {
    {"ThreeColoursAreTriplets1To3",
     {"ff0000", "00ff00", "0000ff"},
     "",
     {frame({0, 0xff0000, 0x00ff00, 0x0000ff, 0})}},
    {"HashAndEitherCase",
     {"#FF8000", "#00fFa0", "123abc"},
     "",
     {frame({0, 0xff8000, 0x00ffa0, 0x123abc, 0})}},
    {"FiveTriplets",
     {"--triplets", "010203", "040506", "070809", "0a0b0c", "0d0e0f"},
     "",
     {frame({0x010203, 0x040506, 0x070809, 0x0a0b0c, 0x0d0e0f})}},
    {"Off", {"--off"}, "", {black}},
    {"StdinLinesOfThreeAndFive",
     {"--stdin"},
     "ff0000 00ff00 0000ff\n\n \t010203 040506\t070809 0a0b0c 0d0e0f  \n#ffffff #000000 #808080",
     {frame({0, 0xff0000, 0x00ff00, 0x0000ff, 0}),
      frame({0x010203, 0x040506, 0x070809, 0x0a0b0c, 0x0d0e0f}),
      frame({0, 0xffffff, 0x000000, 0x808080, 0})}},
    {"StdinStopsAtALineOfFourColours",
     {"--stdin"},
     "ff0000 00ff00 0000ff\nff0000 00ff00 0000ff 000000\nffffff ffffff ffffff\n",
     {frame({0, 0xff0000, 0x00ff00, 0x0000ff, 0})},
     2,
     "line 2: give 3 or 5 colours, not 4"},
    {"StdinStopsAtABadColour",
     {"--stdin"},
     "ff0000 00ff00 0000ff\n\n#12345 00ff00 0000ff\n",
     {frame({0, 0xff0000, 0x00ff00, 0x0000ff, 0})},
     2,
     "line 3: bad colour \"#12345\""},
    {"StdinStopsAtATooLongLine",
     {"--stdin"},
     std::string(300, ' ') + "ff0000 00ff00 0000ff\n",
     {},
     2,
     "line 1 is too long"},
    {"SecondsHoldOneFrameWithItsKeepAliveThenOff",
     {"--seconds", "1.5", "ff0000", "00ff00", "0000ff"},
     "",
     {frame({0, 0xff0000, 0x00ff00, 0x0000ff, 0}), frame({0, 0xff0000, 0x00ff00, 0x0000ff, 0}),
      black}},
    {"IdentifyLightsEachColourAloneThenOff",
     {"--identify", "--seconds", "0.03", "ff0000", "00ff00", "0000ff"},
     "",
     {frame({0, 0xff0000, 0, 0, 0}), frame({0, 0, 0x00ff00, 0, 0}), frame({0, 0, 0, 0x0000ff, 0}),
      black},
     0,
     "",
     "ambx-frame: only triplet 1 lit (C1)\nambx-frame: only triplet 2 lit (C2)\n"
     "ambx-frame: only triplet 3 lit (C3)\n"},
    {"IdentifyTripletsInWhite",
     {"--identify", "--triplets", "--seconds", "0.05"},
     "",
     {frame({0xffffff, 0, 0, 0, 0}), frame({0, 0xffffff, 0, 0, 0}), frame({0, 0, 0xffffff, 0, 0}),
      frame({0, 0, 0, 0xffffff, 0}), frame({0, 0, 0, 0, 0xffffff}), black},
     0,
     "",
     "ambx-frame: only triplet 0 lit (reaches no light)\nambx-frame: only triplet 1 lit (C1)\n"
     "ambx-frame: only triplet 2 lit (C2)\nambx-frame: only triplet 3 lit (C3)\n"
     "ambx-frame: only triplet 4 lit (reaches no light)\n"},
};

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, FramesWritten, testing::ValuesIn(written_cases),
                         [](const auto &info) { return info.param.name; });

struct RefusedCase {
    const char *name;
    std::vector<std::string> args;
    std::string error;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class CommandLineRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(CommandLineRefused, SaysWhyAndWritesNothing)
{
    const RefusedCase &c = GetParam();
    test::TempFifo fifo;
    test::FifoRecorder recorder(fifo.path());
    const test::ProcessResult result = run_frame(fifo.path(), c.args);
    EXPECT_EQ(recorder.stop(), Frames{});
    EXPECT_EQ(result.exit_status, 2);
    // Not even the count is printed, unlike a run stopped by bad standard input, which also exits
    // with 2.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix check.
    EXPECT_EQ(result.err.rfind("ambx-frame: ", 0), 0u) << "named, not by its path: " << result.err;
}

std::vector<RefusedCase> refused_cases()
{
    std::vector<RefusedCase> cases;
    const char *bad_colours[][2] = {
        {"FiveDigits", "12345"},     {"SevenDigits", "1234567"}, {"NotHex", "gg0000"},
        {"TwoHashes", "##123456"},   {"HashAlone", "#"},         {"Empty", ""},
        {"LeadingBlank", " 123456"}, {"HexPrefix", "0x123456"},
    };
    // The bad colour stands between two good ones, and the message must quote it exactly: the
    // empty one gives bad colour "". A leading blank is refused here although blanks around
    // colours are skipped on standard input.
    for (const auto &[name, colour] : bad_colours) {
        cases.push_back(
            {name, {"ff0000", colour, "0000ff"}, std::string("bad colour \"") + colour + "\""});
    }
    cases.push_back({"TwoColours", {"ff0000", "00ff00"}, "give three colours"});
    cases.push_back({"FiveColoursWithoutTriplets",
                     {"ff0000", "00ff00", "0000ff", "000000", "000000"},
                     "give three colours"});
    cases.push_back({"TripletsWithThree", {"--triplets", "ff0000", "00ff00", "0000ff"}, "five"});
    cases.push_back({"OffWithColours", {"--off", "ff0000", "00ff00", "0000ff"}, "no colours"});
    cases.push_back({"TwoModes", {"--demo", "--stdin"}, "exclude each other"});
    cases.push_back({"FpsZero", {"--demo", "--fps", "0"}, "--fps"});
    // The -1 must be taken as the value of --wait and refused as such, not read as an option of
    // its own.
    cases.push_back({"NegativeWait", {"--wait", "-1", "--off"}, "seconds: -1"});
    // Seconds are plain decimals: 1.5 is accepted elsewhere, but an exponent is not.
    cases.push_back({"WaitWithExponent", {"--wait", "1e1", "--off"}, "seconds: 1e1"});
    cases.push_back({"FpsWithBlank", {"--demo", "--fps", "25 "}, "--fps"});
    cases.push_back({"UnknownOption",
                     {"--colour", "ff0000"},
                     "ambx-frame: unrecognized option '--colour'\nTry 'ambx-frame --help'."});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Errors, CommandLineRefused, testing::ValuesIn(refused_cases()),
                         [](const auto &info) { return info.param.name; });

struct PipeFaultCase {
    const char *name;
    std::vector<std::string> args;
    // Null keeps the real FIFO, which then has no reader. A function gets a fresh path in the same
    // folder, and one that creates nothing leaves that path missing.
    void (*make_path)(const std::string &path); // what stands in for the pipe, if not a pipe
    std::string error;                          // PATH stands for the path
};

void PrintTo(const PipeFaultCase &c, std::ostream *os) { *os << c.name; }

class PipeFault : public testing::TestWithParam<PipeFaultCase> {};

std::string with_path(std::string text, const std::string &path)
{
    // A message may name the path more than once, as the one for a missing pipe does, so the
    // search goes on after a replacement.
    for (size_t at = text.find("PATH"); at != std::string::npos; at = text.find("PATH", at))
        text.replace(at, 4, path);
    return text;
}

const char file_content[] = "not a pipe\n";

std::string content_of(const std::string &path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_P(PipeFault, EndsWithAMessage)
{
    const PipeFaultCase &c = GetParam();
    test::TempFifo fifo;
    const std::string path = c.make_path == nullptr ? fifo.path() : fifo.folder() + "/other";
    if (c.make_path != nullptr) c.make_path(path);
    const test::ProcessResult result = run_frame(path, c.args);
    struct stat status;
    // A regular file in place of the pipe must keep its content. This is checked before the file
    // is removed below.
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        EXPECT_EQ(content_of(path), file_content);
    }
    // remove deletes a file or an empty folder; for the missing path it fails, which does no harm.
    if (c.make_path != nullptr) remove(path.c_str());
    // Opening a FIFO for writing normally blocks until a reader comes, so a run without a reader
    // must end by its own wait.
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, report(0, path));
    // The whole of standard error is compared here, not just a part of it.
    EXPECT_EQ(result.err, with_path(c.error, path));
}

void nothing(const std::string &) {}
// The temporary stream closes at the end of the statement, so the content is in the file before
// the program starts.
void regular_file(const std::string &path) { std::ofstream(path) << file_content; }
void folder(const std::string &path) { mkdir(path.c_str(), 0700); }

const std::vector<std::string> one_frame = {"ff0000", "00ff00", "0000ff"};

const PipeFaultCase pipe_fault_cases[] = {
    {"NoReaderWithinTheWait",
     {"--wait", "0.2", "ff0000", "00ff00", "0000ff"},
     nullptr,
     "ambx-frame: no reader opened PATH within 0.2 s; is ambxd running?\n"},
    {"NoReaderAndNoWait",
     {"--wait", "0", "--off"},
     nullptr,
     "ambx-frame: no reader opened PATH within 0 s; is ambxd running?\n"},
    {"Missing", one_frame, nothing,
     "ambx-frame: PATH does not exist; create the pipe with: mkfifo PATH\n"},
    {"RegularFile", one_frame, regular_file, "ambx-frame: PATH is not a named pipe (FIFO)\n"},
    {"Folder", one_frame, folder, "ambx-frame: PATH is not a named pipe (FIFO)\n"},
};

INSTANTIATE_TEST_SUITE_P(Pipes, PipeFault, testing::ValuesIn(pipe_fault_cases),
                         [](const auto &info) { return info.param.name; });

TEST(Version, IsTheProjectsOne)
{
    const test::ProcessResult result = test::run_process({AMBX_FRAME, "--version"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, std::string("ambx-frame ") + tools::version + "\n");
}

// The demo's frames are all whole and its count is what the reader got,
// whatever the machine's speed.
TEST(Demo, RunsForItsSecondsAndCountsWhatItWrote)
{
    test::TempFifo fifo;
    test::FifoRecorder recorder(fifo.path());
    // At 200 ms a frame, 0.8 seconds have room for about four; asking for at least three below
    // leaves slack for a slow machine.
    const test::ProcessResult result = run_frame(fifo.path(), {"--demo", "--seconds", "0.8"});
    const Frames frames = recorder.stop();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, report(frames.size(), fifo.path()));
    ASSERT_GE(frames.size(), 3u);
    // Four header bytes and five triplets of three bytes make 19; two frames read in one opening
    // would give 38.
    for (const std::string &f : frames) EXPECT_EQ(f.size(), 19u);
    // More than two different frames are needed, so one steady colour followed by black would not
    // pass.
    EXPECT_GT(std::set<std::string>(frames.begin(), frames.end()).size(), 2u) << "it must move";
}

// A stop signal turns the lights off and ends the run by that signal, even
// when it comes while the reader stays away after a frame, as ambxd does
// between two fader ticks.
TEST(Stop, TurnsTheLightsOffAndEndsByItsSignal)
{
    struct Case {
        std::vector<std::string> mode;
        int signal;
    };
    const Case cases[] = {
        {{"--demo"}, SIGINT},
        {{"--demo"}, SIGHUP},
        {{"--identify", "--seconds", "10"}, SIGTERM},
    };
    for (const Case &c : cases) {
        test::TempFifo fifo;
        // The reader stays away 150 ms after a frame, much of the 200 ms slot, so the signal can
        // easily find the pipe without a reader.
        test::FifoRecorder recorder(fifo.path(), 150ms);
        std::vector<std::string> argv{AMBX_FRAME, "--fps", "5", "--pipe", fifo.path()};
        argv.insert(argv.end(), c.mode.begin(), c.mode.end());
        test::ChildProcess run(argv);
        // Two openings prove that the program is up and writing before the signal is sent, and
        // that the recording is not empty when its last frame is read below.
        ASSERT_TRUE(recorder.wait_for_openings(2, 10s));
        run.signal(c.signal);
        // The shell's convention for an end by signal: SIGINT, which is 2, gives 130, and SIGTERM,
        // which is 15, gives 143.
        EXPECT_EQ(run.wait_for_exit(10s), 128 + c.signal) << c.mode[0];
        const Frames frames = recorder.stop();
        EXPECT_EQ(frames.back(), black) << c.mode[0] << ", signal " << c.signal;
        EXPECT_EQ(run.err(), "") << c.mode[0];
        // The count is searched for rather than compared, because --identify prints its own lines
        // before it.
        EXPECT_NE(run.out().find(report(frames.size(), fifo.path())), std::string::npos)
            << run.out();
    }
}

} // namespace
} // namespace ambx
