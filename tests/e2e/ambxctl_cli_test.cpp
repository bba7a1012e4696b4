// ambxctl's command line, seen from outside the built binary, with the USB
// library pointed at an empty device folder: no controller is found and no
// real hardware is ever touched.
#include "built_program.h"
#include "command_line.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

namespace ambx {
namespace {

struct CliCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const CliCase &c, std::ostream *os) { *os << c.name; }

class AmbxctlWithoutController : public testing::TestWithParam<CliCase> {
  protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/ambxctl-no-usb-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        empty_devfs = folder;
    }
    static void TearDownTestSuite() { rmdir(empty_devfs.c_str()); }
    static std::string empty_devfs;
};
std::string AmbxctlWithoutController::empty_devfs;

TEST_P(AmbxctlWithoutController, PrintsAndExitsAsTheArgumentsSay)
{
    const CliCase &c = GetParam();
    std::vector<std::string> argv = test::built_program(AMBXCTL);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProcessResult result =
        test::run_process(argv, {.environment = {"USB_DEVFS_PATH=" + empty_devfs},
                                 .unset_environment = {"USB_DEBUG"}});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_status, c.status);
}

const CliCase cases[] = {
    {"Help", {"--help"}, ctl::help_text, "", 0},
    {"HelpWinsOverABadArgument", {"set", "99", "-h"}, ctl::help_text, "", 0},
    {"NoCommand", {}, "", "ambxctl: missing command; ambxctl --help lists them\n", 2},
    {"BadAddress",
     {"set", "16", "FF0000"},
     "",
     "ambxctl: ADDRESS '16' is not a number from 0 to 15\n",
     2},
    {"BadColour",
     {"set", "1", "#FF00"},
     "",
     "ambxctl: COLOUR '#FF00' is not RRGGBB or #RRGGBB\n",
     2},
    {"BadIndex", {"off", "-c", "x"}, "", "ambxctl: INDEX 'x' is not a number from 0 to 15\n", 2},
    {"ListsNothing", {"list"}, "no controller found\n", "", 0},
    {"NoControllerToOpen",
     {"set", "2", "FF8000"},
     "",
     "controller 0: no controller registered (-2)\n",
     1},
    {"NoControllerAtTheIndex",
     {"command", "-c", "3", "3", "0x7F", "2", "5"},
     "",
     "controller 3: no controller registered (-2)\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Arguments, AmbxctlWithoutController, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<CliCase> &info) {
                             return info.param.name;
                         });

} // namespace
} // namespace ambx
