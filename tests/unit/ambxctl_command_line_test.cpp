/*
 * Checks the ambxctl command-line parser with two tables: argument lists it must turn into a given
 * Invocation, and argument lists it must refuse with an exact message. Both go through parse(),
 * which puts the program name in front and hands the parser a C-style argc and argv. A row writes
 * only the invocation fields it sets, so the fields left out stand for their defaults. The error
 * text is what tells the two outcomes apart: empty for an understood line, the full message for a
 * refused one.
 */
#include "tools/ambxctl/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace ambx::ctl {
namespace {

// `args` is taken by value, so the strings that argv points into stay alive for the whole call.
// The count includes the program name: {"list"} arrives with argc 2.
ParsedCommandLine parse(std::vector<std::string> args)
{
    std::vector<const char *> argv{"ambxctl"};
    for (const std::string &arg : args) argv.push_back(arg.c_str());
    return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// One row: the words after the program name and the invocation they must give. An expected `{}` is
// the default Invocation, which is also what a request for help yields.
struct Understood {
    std::vector<std::string> args;
    Invocation invocation;
};

TEST(AmbxctlCommandLineTest, UnderstoodCommandLines)
{
    // Help and --version win over whatever else is on the line, even the unknown command in `bogus
    // --help`. Options may stand before, between or after the operands, and `-vc4` is -v followed
    // by -c with the value 4. In `sequence 4 -2` the -2 is the prefix, not an option. Prefixes
    // above 32767 wrap into the signed 16 bits: 0xFFFE is 65534, and 65534 - 65536 = -2. Request
    // bytes may mix hex and decimal, so `15` becomes 0x0F.
    const Understood cases[] = {
        {{"-h"}, {}},
        {{"--help"}, {}},
        {{"set", "-h"}, {}},
        {{"bogus", "--help"}, {}},
        {{"--version"}, {.action = Action::version}},
        {{"info", "--version"}, {.action = Action::version}},
        {{"list"}, {.action = Action::list}},
        {{"list", "--json"}, {.action = Action::list, .json = true}},
        {{"--json", "info", "-c1"}, {.action = Action::info, .controller = 1, .json = true}},
        {{"info", "--controller=2"}, {.action = Action::info, .controller = 2}},
        {{"info", "--controller", "3"}, {.action = Action::info, .controller = 3}},
        {{"off", "-vc4"}, {.action = Action::off, .controller = 4, .verbose = true}},
        {{"--verbose", "off"}, {.action = Action::off, .verbose = true}},
        {{"off"}, {.action = Action::off}},
        {{"info", "-c", "2"}, {.action = Action::info, .controller = 2}},
        {{"identify", "-c", "15"}, {.action = Action::identify, .controller = 15}},
        {{"set", "2", "FF8000"}, {.action = Action::set, .address = 2, .colour = 0xFF8000}},
        {{"-c", "0x3", "set", "15", "#00ff01"},
         {.action = Action::set, .controller = 3, .address = 15, .colour = 0x00FF01}},
        {{"set", "1", "-c", "2", "000000"}, {.action = Action::set, .controller = 2, .address = 1}},
        {{"sequence", "4", "0x1234"}, {.action = Action::sequence, .address = 4, .prefix = 0x1234}},
        {{"sequence", "4", "-2", "010203", "#FFFFFF"},
         {.action = Action::sequence, .address = 4, .prefix = -2, .colours = {0x010203, 0xFFFFFF}}},
        {{"sequence", "0", "0xFFFE"}, {.action = Action::sequence, .prefix = -2}},
        {{"sequence", "0", "65535"}, {.action = Action::sequence, .prefix = -1}},
        {{"sequence", "0", "-32768"}, {.action = Action::sequence, .prefix = INT16_MIN}},
        {{"command", "3", "0x7F", "2", "5"},
         {.action = Action::command, .address = 3, .value = 0x7F, .kind = 2, .code = 5}},
        {{"request", "7", "9"}, {.action = Action::request, .address = 7, .code = 9}},
        {{"request", "1", "0", "0x01", "15", "255"},
         {.action = Action::request, .address = 1, .bytes = {0x01, 0x0F, 0xFF}}},
    };
    for (const Understood &c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        // A refused line shows its message here, which explains the mismatch that the next check
        // then reports.
        EXPECT_EQ(parsed.error, "") << testing::PrintToString(c.args);
        EXPECT_TRUE(parsed.invocation == c.invocation) << testing::PrintToString(c.args);
    }
}

TEST(AmbxctlCommandLineTest, BadCommandLinesNameTheFault)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Messages quote the option as it was typed, so -c and --controller differ, but from the
    // cluster `-vx` only the faulty -x is named. An option the command has no use for is refused
    // even when its value is in range, as in `list -c 0`. Numbers are judged by value, so CODE
    // 0x10 is 16 and over the limit of 15. After `--` nothing is an option any more, which is why
    // -h is then read as a BYTE instead of asking for help.
    const Case cases[] = {
        {{}, "missing command; ambxctl --help lists them"},
        {{"-c", "1"}, "missing command; ambxctl --help lists them"},
        {{"blink"}, "unknown command 'blink'"},
        {{"-x", "list"}, "unknown option '-x'"},
        {{"list", "--all"}, "unknown option '--all'"},
        {{"off", "-c"}, "option -c needs an INDEX"},
        {{"off", "--controller"}, "option --controller needs an INDEX"},
        {{"-vx", "list"}, "unknown option '-x'"},
        {{"list", "--json=yes"}, "unknown option '--json=yes'"},
        {{"set", "--json", "1", "FFFFFF"}, "set takes no --json"},
        {{"off", "-c", "16"}, "INDEX '16' is not a number from 0 to 15"},
        {{"off", "-c", "-1"}, "INDEX '-1' is not a number from 0 to 15"},
        {{"list", "-c", "0"}, "list takes no -c"},
        {{"list", "now"}, "list: unexpected argument 'now'"},
        {{"info", "0"}, "info: unexpected argument '0'"},
        {{"set", "1"}, "set needs ADDRESS COLOUR"},
        {{"set", "1", "FFFFFF", "000000"}, "set: unexpected argument '000000'"},
        {{"set", "16", "FFFFFF"}, "ADDRESS '16' is not a number from 0 to 15"},
        {{"set", "one", "FFFFFF"}, "ADDRESS 'one' is not a number from 0 to 15"},
        {{"set", "1", "red"}, "COLOUR 'red' is not RRGGBB or #RRGGBB"},
        {{"sequence", "1"}, "sequence needs ADDRESS PREFIX [COLOUR...]"},
        {{"sequence", "1", "65536"}, "PREFIX '65536' is not a number from -32768 to 65535"},
        {{"sequence", "1", "0", "FFFFFF", "FFF"}, "COLOUR 'FFF' is not RRGGBB or #RRGGBB"},
        {{"command", "1", "2", "3"}, "command needs ADDRESS VALUE KIND CODE"},
        {{"command", "1", "256", "1", "1"}, "VALUE '256' is not a number from 0 to 255"},
        {{"command", "1", "0", "16", "1"}, "KIND '16' is not a number from 0 to 15"},
        {{"command", "1", "0", "1", "0x10"}, "CODE '0x10' is not a number from 0 to 15"},
        {{"request", "1"}, "request needs ADDRESS CODE [BYTE...]"},
        {{"request", "1", "0", "1", "0x100"}, "BYTE '0x100' is not a number from 0 to 255"},
        {{"--", "request", "1", "0", "-h"}, "BYTE '-h' is not a number from 0 to 255"},
    };
    // Only the message is compared; what the invocation holds after a refusal is left open.
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.args).error, c.error) << testing::PrintToString(c.args);
}

} // namespace
} // namespace ambx::ctl
