// ambxctl's command line, seen from outside the built binary, with the USB
// library pointed at an empty device folder: no controller is found and no
// real hardware is ever touched.
#include "tools/ambxctl/command_line.h"
#include "tools/common/version.h"
#include "tests/support/without_usb.h"

#include <gtest/gtest.h>

namespace ambx {
namespace {

using test::CliCase;

// Checks ambxctl one table row at a time: its arguments, the text due on standard output and
// standard error, and the exit status. The fixture adds nothing to its base, which supplies the
// check; it gives the suite its own name and binds the rows to it.
class AmbxctlWithoutController : public test::WithoutUsb {};

TEST_P(AmbxctlWithoutController, PrintsAndExitsAsTheArgumentsSay)
{
    expect_as_the_case_says(AMBXCTL);
}

// Status 2 marks bad arguments and 1 a controller that cannot be opened, while listing none is a
// success with 0. Help wins even beside address 99, which is out of range.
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
    {"Version", {"--version"}, "ambxctl " + std::string(tools::version) + "\n", "", 0},
    {"ListsNothing", {"list"}, "no controller found\n", "", 0},
    {"ListsNothingInJson", {"list", "--json"}, "{\"controllers\": []}\n", "", 0},
    {"NoControllerToOpen",
     {"set", "2", "FF8000"},
     "",
     "ambxctl: controller 0: no controller registered (-2)\n",
     1},
    {"NoControllerAtTheIndex",
     {"command", "-c", "3", "3", "0x7F", "2", "5"},
     "",
     "ambxctl: controller 3: no controller registered (-2)\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Arguments, AmbxctlWithoutController, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<CliCase> &info) {
                             // GoogleTest builds the test's name from this, so names must be
                             // unique and free of blanks.
                             return info.param.name;
                         });

} // namespace
} // namespace ambx
