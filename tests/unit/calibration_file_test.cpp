// The colour stage's settings as a file and as options: what each line sets,
// and the line number and reason of every refusal.
#include "tools/common/calibration_arguments.h"
#include "frames/calibration_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ambx::frames {
namespace {

struct TextCase {
    const char *name;
    const char *text;
    Calibration expected;
    unsigned line = 0;
    std::string message = "";
};

// googletest finds this overload by argument lookup and prints the case by name; otherwise it
// would dump the struct as raw bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

// Takes a plain function pointer, so only lambdas without captures fit.
Calibration with(void (*change)(Calibration &))
{
    Calibration calibration;
    change(calibration);
    return calibration;
}

const TextCase text_cases[] = {
    {"Empty", "", {}},
    {"CommentsAndBlankLines", "# a comment\n\n   \t\n  # indented\n", {}},
    {"EveryKey",
     "brightness = 0.8\nsaturation=1.5\nminimum-level = 0x10\ngamma = 2\ngamma-blue = 2.5\n"
     "gain-red = 1\ngain-green = 0.9\ngain-blue = 0.75\n",
     with([](Calibration &c) {
         c.brightness = 0.8;
         c.saturation = 1.5;
         c.minimum_level = 16;
         // `gamma = 2` sets all three channels, then the later gamma-blue line replaces only the
         // third.
         c.gamma = {2, 2, 2.5};
         c.gain = {1, 0.9, 0.75};
     })},
    {"CommentAfterAValueAndWindowsLineEnds", "gamma = 2.2   # for the sofa\r\nbrightness = 1\r\n",
     with([](Calibration &c) {
         // The carriage returns must not end up in the values. Brightness 1 is already the
         // default, so only gamma differs from a fresh calibration.
         c.gamma = {2.2, 2.2, 2.2};
     })},
    {"LastValueWinsAndNoFinalLineEnd", "gamma = 2\ngamma = 3", with([](Calibration &c) {
         c.gamma = {3, 3, 3};
     })},
    {"UnknownKey", "gamma = 2\ncontrast = 1\n", {}, 2, "unknown key \"contrast\""},
    {"OptionSpellingIsNoKey", "--gamma = 2\n", {}, 1, "unknown key \"--gamma\""},
    {"ValueOutOfRange",
     "\n\ngain-red = 5\n",
     {},
     3,
     "gain-red takes a number from 0 to 4, not \"5\""},
    {"ValueNotANumber", "gamma = two\n", {}, 1, "gamma takes a number from 0.1 to 10, not \"two\""},
    {"ValueMissing", "saturation =\n", {}, 1, "saturation takes a number from 0 to 4, not \"\""},
    {"LevelIsWhole",
     "minimum-level = 1.5\n",
     {},
     1,
     "minimum-level takes a whole number from 0 to 255, not \"1.5\""},
    {"NoEquals", "gamma 2.2\n", {}, 1, "expected key = value"},
    {"NoKey", " = 2.2\n", {}, 1, "expected key = value"},
    {"BinaryJunk", "\x01\xff\x7f=\n", {}, 1, "unknown key \"\x01\xff\x7f\""},
};

class CalibrationText : public testing::TestWithParam<TextCase> {};

TEST_P(CalibrationText, SetsKeysOrNamesTheLine)
{
    const TextCase &c = GetParam();
    Calibration calibration;
    const FileError error = read_calibration_text(c.text, calibration);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.message, c.message);
    if (c.line == 0) {
        EXPECT_TRUE(calibration == c.expected);
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, CalibrationText, testing::ValuesIn(text_cases),
                         [](const auto &info) { return info.param.name; });

// Runs getopt_long over `args` with the calibration options alone.
bool settle_from(std::vector<const char *> args, Calibration &calibration)
{
    tools::CalibrationArguments arguments("program");
    std::vector<option> table;
    arguments.add_options(table);
    // getopt_long finds the end of the table by an entry of zeros.
    table.push_back({nullptr, 0, nullptr, 0});
    // Parsing starts after the first element, so a program name has to stand there.
    args.insert(args.begin(), "program");
    std::vector<char *> argv;
    for (const char *a : args) argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    // Zero, not one, makes glibc's getopt start afresh, including its hidden position inside an
    // argument. This is needed because the tests parse several lines in one process.
    optind = 0;
    // Stops getopt from printing messages of its own, which would otherwise mix with the stderr
    // text a test captures.
    opterr = 0;
    int code;
    while ((code = getopt_long(static_cast<int>(args.size()), argv.data(), "", table.data(),
                               nullptr)) != -1) {
        if (!arguments.owns(code) || !arguments.read_option(code, optarg)) return false;
    }
    return arguments.settle(calibration);
}

TEST(CalibrationArguments, OptionsWinOverTheFileWhereverTheyStand)
{
    const std::string path = testing::TempDir() + "calibration_options_test.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(path) << "gamma = 2\nbrightness = 0.5\n";
    Calibration calibration;
    // One option stands before --config and one after it, and both must win. The file sets gamma
    // to {2, 2, 2} and --gamma-red changes that to {3, 2, 2}; brightness is 0.25, not the file's
    // 0.5.
    ASSERT_TRUE(settle_from({"--gamma-red", "3", "--config", path.c_str(), "--brightness", "0.25"},
                            calibration));
    EXPECT_EQ(calibration.gamma, (std::array<double, 3>{3, 2, 2}));
    EXPECT_EQ(calibration.brightness, 0.25);
    remove(path.c_str());
}

TEST(CalibrationArguments, BadValuesAndFilesAreRefusedWithTheirPlace)
{
    const std::string path = testing::TempDir() + "calibration_errors_test.conf";
    std::ofstream(path) << "gamma = 2\ngama = 2\n";
    Calibration calibration;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(settle_from({"--config", path.c_str()}, calibration));
    EXPECT_FALSE(settle_from({"--saturation", "-1"}, calibration));
    // Both refusals are in one capture, in the order of the calls. The file error names path and
    // line, here 2, while the option error is followed by the hint to try --help.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "program: " + path + ":2: unknown key \"gama\"\n" +
                  "program: --saturation takes a number from 0 to 4, not \"-1\"\n" +
                  "Try 'program --help'.\n");
    remove(path.c_str());
    EXPECT_FALSE(settle_from({"--config", "/nonexistent/calibration.conf"}, calibration));
    // A directory exists, unlike the path before it, but can't be read as a file, so it has to be
    // refused as well.
    EXPECT_FALSE(settle_from({"--config", "/"}, calibration));
    EXPECT_TRUE(settle_from({"--minimum-level", "255"}, calibration));
    EXPECT_EQ(calibration.minimum_level, 255);
}

} // namespace
} // namespace ambx::frames
