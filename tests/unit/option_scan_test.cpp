/*
 * Runs scan_command_line over whole command lines and checks its result, its output, and who was
 * handed which option. The tool's own options go to a callback and the group's to OneOptionGroup,
 * and each side records what it took. Comparing both records shows where the scan stopped: at help
 * or version, at a refusal, or at the first operand. getopt's global optind then tells where the
 * operands begin.
 */
#include "tools/common/option_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ambx::tools {
namespace {

// Both codes lie beyond the range of a character, so neither can clash with a short option such as
// `v`.
constexpr int group_code = 0x5000;
constexpr int own_code = 256;

// One option of a group's own, which refuses "bad".
class OneOptionGroup final : public OptionGroup {
  public:
    void add_options(std::vector<option> &table) const override
    {
        table.push_back({"group", required_argument, nullptr, group_code});
    }
    bool owns(int code) const override { return code == group_code; }
    bool read_option(int, const char *value) override
    {
        // Recorded before the check, so a refused value shows up in the record too.
        taken += value;
        return taken != "bad" || refuse("tool", "bad group");
    }

    std::string taken;
};

const option own_options[] = {{"own", no_argument, nullptr, own_code}};
const char *const help[] = {"Usage: tool\n", "The group's lines\n"};
// '+': the options end at the first operand.
constexpr ToolCommandLine command_line{"tool", "+v", own_options, help};

// The tool's options as it is handed them, and the group's, and the first
// operand left.
TEST(OptionScanTest, AnswersHelpAndVersionAndHandsEachOptionToItsOwner)
{
    struct Case {
        std::vector<const char *> args;
        OptionScan scan;
        std::string out; // a beginning of standard output
        std::string err;
        std::string own_taken; // the tool's codes, one character each
        std::string group_taken;
        std::string operand; // at optind when the scan runs on
    };
    // `--own` after `--help` or after the refused group value must not reach the tool. In the run
    // case the second `-v` follows the operand and is left alone, so the tool's record is `vo` and
    // not `vov`.
    const Case cases[] = {
        {{"--help", "--own"},
         OptionScan::answered,
         "Usage: tool\nThe group's lines\n",
         "",
         "",
         "",
         ""},
        {{"--version"}, OptionScan::answered, "tool ", "", "", "", ""},
        {{"-v", "--group", "x", "--own", "operand", "-v"},
         OptionScan::run,
         "",
         "",
         "vo",
         "x",
         "operand"},
        {{"--bogus"},
         OptionScan::invalid,
         "",
         "tool: unrecognized option '--bogus'\nTry 'tool --help'.\n",
         "",
         "",
         ""},
        {{"--group", "bad", "--own"},
         OptionScan::invalid,
         "",
         "tool: bad group\nTry 'tool --help'.\n",
         "",
         "bad",
         ""},
    };
    for (const Case &c : cases) {
        std::vector<char *> argv{const_cast<char *>("/path/to/tool")};
        for (const char *a : c.args) argv.push_back(const_cast<char *>(a));
        // Ends the array with a null pointer as main's argv does; argc leaves it out.
        argv.push_back(nullptr);
        const int argc = static_cast<int>(argv.size()) - 1;
        OneOptionGroup group;
        std::string own_taken;
        // getopt keeps its place in static variables. Zero makes glibc start over, where a
        // leftover value would begin this case in the middle of its arguments.
        optind = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const OptionScan scan = scan_command_line(
            argc, argv.data(), command_line, {&group}, [&](int code, const char *) {
                // 256 doesn't fit in a character, so the long option is noted as `o`.
                own_taken += code == own_code ? 'o' : static_cast<char>(code);
                return true;
            });
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string first = c.args.front();
        EXPECT_EQ(scan, c.scan) << first;
        EXPECT_EQ(out.substr(0, c.out.size()), c.out) << first;
        // An empty expected beginning matches any output, so this makes sure that nothing was
        // printed in those cases.
        EXPECT_EQ(c.out.empty(), out.empty()) << first;
        EXPECT_EQ(err, c.err) << first;
        EXPECT_EQ(own_taken, c.own_taken) << first;
        EXPECT_EQ(group.taken, c.group_taken) << first;
        // optind points at an operand only when the scan runs on; after an answer or a refusal it
        // isn't looked at.
        const bool operands = scan == OptionScan::run && optind < argc;
        EXPECT_EQ(operands ? argv[optind] : "", c.operand) << first;
    }
}

} // namespace
} // namespace ambx::tools
