// The daemon's command line, seen from outside the built binary. The USB
// library is pointed at an empty device folder, so no controller is found
// and no real hardware is ever touched.
#include "run_process.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

namespace ambx {
namespace {

const std::string usage = "Usage:\n"
                          " -h  This help\n"
                          " -f XXX  Faderspeed with XXX in ms (Good Value: 125)\n"
                          " -d Debuggin Informations\n";
const std::string no_controller = "Anzahl Controller: 0\nambx_open(0) failed.\n";

struct CliCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const CliCase &c, std::ostream *os) { *os << c.name; }

class DaemonCommandLine : public testing::TestWithParam<CliCase> {
  protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/ambxd-no-usb-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        empty_devfs = folder;
    }
    static void TearDownTestSuite() { rmdir(empty_devfs.c_str()); }
    static std::string empty_devfs;
};
std::string DaemonCommandLine::empty_devfs;

TEST_P(DaemonCommandLine, PrintsAndExitsAsTheSwitchesSay)
{
    const CliCase &c = GetParam();
    std::vector<std::string> argv{AMBXD};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProcessResult result =
        test::run_process(argv, {.environment = {"USB_DEVFS_PATH=" + empty_devfs},
                                 .unset_environment = {"USB_DEBUG"}});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_status, c.status);
}

const CliCase cases[] = {
    {"NoArguments", {}, no_controller, "", 255},
    {"Help", {"-h"}, usage, "", 0},
    {"HelpByItsSecondCharacter", {"-help"}, usage, "", 0},
    {"HelpEndsTheScan", {"-d", "-h", "-x"}, usage, "", 0},
    {"HelpAfterAnUnknownSwitch", {"-x", "-h"}, usage, "Unknown switch -x\n", 0},
    {"FaderSpeed", {"-f", "300"}, "Faderspeed: 300\n" + no_controller, "", 255},
    {"FaderSpeedZeroKeepsTheDefault", {"-f", "0"}, "Faderspeed: 125\n" + no_controller, "", 255},
    {"FaderSpeedWithoutDigits", {"-f", "abc"}, "Faderspeed: 125\n" + no_controller, "", 255},
    {"FaderSpeedNegativeIsAlsoAnUnknownSwitch",
     {"-f", "-20"},
     "Faderspeed: 125\n" + no_controller,
     "Unknown switch -20\n",
     255},
    {"LaterFaderSpeedWins",
     {"-f", "200", "-f", "50"},
     "Faderspeed: 200\nFaderspeed: 50\n" + no_controller,
     "",
     255},
    {"FaderSwitchAsLastElement", {"-f"}, "Faderspeed: 125\n" + no_controller, "", 255},
    {"FaderSpeedAsAtoiReadsIt", {"-fast", " 42abc"}, "Faderspeed: 42\n" + no_controller, "", 255},
    {"NonPositiveKeepsAnEarlierSpeed",
     {"-f", "80", "-f", "x"},
     "Faderspeed: 80\nFaderspeed: 80\n" + no_controller,
     "",
     255},
    {"UnknownSwitchDoesNotStopStartUp", {"-x", "foo"}, no_controller, "Unknown switch -x\n", 255},
    {"LoneDashIsUnknown", {"-"}, no_controller, "Unknown switch -\n", 255},
    {"Debug", {"-debug"}, no_controller, "", 255},
};

INSTANTIATE_TEST_SUITE_P(Switches, DaemonCommandLine, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<CliCase> &info) {
                             return info.param.name;
                         });

} // namespace
} // namespace ambx
