// The daemon's command line, seen from outside the built binary. The USB
// library is pointed at an empty device folder, so no controller is found
// and no real hardware is ever touched.
#include "tests/support/without_usb.h"

#include <gtest/gtest.h>

namespace ambx {
namespace {

// The table below builds its expected texts from these two constants. Namespace-scope objects in
// one file are initialised in order of definition, so both have to stay above it.
const std::string usage = "Usage:\n"
                          " -h  This help\n"
                          " -f XXX  Faderspeed with XXX in ms (Good Value: 125)\n"
                          " -d Debuggin Informations\n";
// Every run that does not end in the help gets as far as opening controller 0, fails there and
// exits with 255.
const std::string no_controller = "Anzahl Controller: 0\nambx_open(0) failed.\n";

using test::CliCase;

class DaemonCommandLine : public test::WithoutUsb {};

TEST_P(DaemonCommandLine, PrintsAndExitsAsTheSwitchesSay) { expect_as_the_case_says(AMBXD); }

// Complaints about unknown switches stand in a text of their own, apart from the normal output.
// Only the character after the dash selects a switch, so -fast acts as -f. A value that is not
// positive leaves the speed as it was: 125 at first, but 80 after an earlier "-f 80". With "-f
// -20" the value is also scanned as a switch, hence both messages.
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
    {"FaderSpeedBeyondTheIntRangeStopsAtItsBound",
     {"-f", "99999999999"},
     "Faderspeed: 2147483647\n" + no_controller,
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
    {"Reconnect", {"-r"}, no_controller, "", 255},
};

INSTANTIATE_TEST_SUITE_P(Switches, DaemonCommandLine, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<CliCase> &info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and free of spaces and punctuation.
                             return info.param.name;
                         });

} // namespace
} // namespace ambx
