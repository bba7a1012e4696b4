// The built ambxd under valgrind's memcheck, on emulated controllers: through
// its normal run with frames in both modes, and through the failures of the
// controller; and ambx-virtual itself under memcheck while it takes reports.
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_pipe.h"
#include "tests/support/fifo.h"
#include "tests/support/virtual_usb.h"

#include <gtest/gtest.h>

namespace ambx {
namespace {

using test::daemon_pipe_path;

struct MemcheckCase {
    const char *name;
    std::vector<std::string> switches; // ambx-virtual's
    std::vector<std::string> options;  // ambxd's
    int frames;                        // written through the pipe, each waited for
    int status;
};

void PrintTo(const MemcheckCase &c, std::ostream *os) { *os << c.name; }

class DaemonMemcheck : public testing::TestWithParam<MemcheckCase> {
  protected:
    void SetUp() override { ASSERT_TRUE(test::remove_path(daemon_pipe_path)); }
};

// One opening per frame; the colours change with each, so that the fader
// has something to send.
void write_frames(const test::VirtualUsb &usb, int count)
{
    for (int i = 1; i <= count; ++i) {
        uint8_t frame[19] = {};
        for (size_t b = 7; b < 16; ++b) frame[b] = static_cast<uint8_t>(40 * i + b);
        ASSERT_TRUE(test::write_opening(frame));
        test::wait_for_transfers(usb.log_path(), test::colour_reports_reach(5 * i), test::watchdog);
    }
}

TEST_P(DaemonMemcheck, IsClean)
{
    const MemcheckCase &c = GetParam();
    test::VirtualUsb usb(c.switches);
    std::vector<std::string> command{VALGRIND,
                                     "--error-exitcode=99",
                                     "--leak-check=full",
                                     "--errors-for-leak-kinds=definite,indirect",
                                     "--suppressions=" SUPPRESSIONS,
                                     AMBXD};
    command.insert(command.end(), c.options.begin(), c.options.end());
    std::optional<test::ScopedFifo> pipe;
    if (c.frames > 0) {
        ASSERT_TRUE(pipe.emplace(daemon_pipe_path).created());
    }
    std::unique_ptr<test::ChildProcess> daemon = usb.start(command);
    if (c.frames > 0) {
        write_frames(usb, c.frames);
        ASSERT_TRUE(test::remove_pipe_under_the_daemon());
    }
    EXPECT_EQ(daemon->wait_for_exit(2 * test::watchdog), c.status) << daemon->err();
    EXPECT_NE(daemon->err().find("ERROR SUMMARY: 0 errors"), std::string::npos) << daemon->err();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DaemonMemcheck,
    testing::Values(MemcheckCase{"OpenAndShutDown", {}, {}, 0, 0},
                    MemcheckCase{"FramesInDirectMode", {}, {}, 3, 0},
                    MemcheckCase{"FramesInFaderMode", {}, {"-f", "25"}, 3, 0},
                    MemcheckCase{"ClaimRefused", {"--refuse-claim"}, {}, 0, 255},
                    MemcheckCase{"Unplugged", {"--unplug-after", "2"}, {}, 0, 0}),
    [](const testing::TestParamInfo<MemcheckCase> &info) { return info.param.name; });

// Every report to an emulated controller once left its buffer behind (about
// 77 KiB a second at 380 reports a second), so a soak of the chain measured
// ambx-virtual: ambxd's run with frames must leave nothing in it.
TEST(VirtualControllerMemcheck, KeepsNothingOfTheReports)
{
    ASSERT_TRUE(test::remove_path(daemon_pipe_path));
    const test::ScopedFifo pipe(daemon_pipe_path);
    ASSERT_TRUE(pipe.created());
    test::VirtualUsb usb;
    std::vector<std::string> command{VALGRIND, "--error-exitcode=99", "--leak-check=full",
                                     "--errors-for-leak-kinds=definite,indirect"};
    for (const std::string &word : usb.argv({AMBXD})) command.push_back(word);
    test::ChildProcess run(command);
    write_frames(usb, 20);
    ASSERT_TRUE(test::remove_pipe_under_the_daemon());
    EXPECT_EQ(run.wait_for_exit(2 * test::watchdog), 0) << run.err();
    EXPECT_NE(run.err().find("ERROR SUMMARY: 0 errors"), std::string::npos) << run.err();
}

} // namespace
} // namespace ambx
