// The whole road of a frame: ambx-frame writes it into /tmp/AMBXPIPE, the
// built ambxd takes it, and the colour reports reach a controller that
// ambx-virtual emulates.
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_on_emulated_controllers.h"
#include "testing/process/run_process.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace ambx {
namespace {

using test::TransferRecord;
using FrameSourceToController = test::DaemonOnEmulatedControllers;

std::vector<test::LightColour> lights_told(const std::vector<TransferRecord> &records)
{
    return test::lights_told(test::colour_reports(test::of_device(records, "c0")));
}

TEST_F(FrameSourceToController, EveryFrameReachesTheLights)
{
    test::VirtualUsb usb;
    ASSERT_TRUE(start_daemon(usb));

    // One ambx-frame per frame, each after the daemon has sent the previous
    // one: nothing tells a writer when the reader has closed its opening, so
    // two frames written back to back on a loaded machine can share one.
    auto reports_reach = [&](size_t count) {
        return lights_told(test::wait_for_transfers(
            usb.log_path(), [&](const auto &r) { return lights_told(r).size() >= count; },
            test::watchdog));
    };
    const std::vector<std::string> first{"--triplets", "010203", "ffffff",
                                         "808080",     "c8c8c8", "040506"};
    const std::vector<std::string> second{"102030", "405060", "708090"};
    std::vector<test::LightColour> expected;
    for (const auto &[colours, sent] :
         {std::pair{first, test::direct_mode_lights(0xffffd8, 0x80806c, 0xc8c8c8)},
          std::pair{second, test::direct_mode_lights(0x102028, 0x405051, 0x708090)}}) {
        std::vector<std::string> argv{AMBX_FRAME};
        argv.insert(argv.end(), colours.begin(), colours.end());
        const test::ProcessResult written = test::run_process(argv);
        EXPECT_EQ(written.exit_status, 0) << written.err;
        EXPECT_EQ(written.out, "ambx-frame: 1 frame written to " + test::daemon_pipe_path + "\n");
        expected.insert(expected.end(), sent.begin(), sent.end());
        EXPECT_EQ(reports_reach(expected.size()), expected);
    }

    // Under the emulation the daemon waits for a writer with its signals held
    // back, so a last frame lets the stop through.
    daemon->signal(SIGTERM);
    test::run_process({AMBX_FRAME, "--wait", "2", "--off"});
    EXPECT_EQ(daemon->wait_for_exit(test::watchdog), 0) << daemon->err();
    EXPECT_NE(daemon->out().find(test::shutdown_line), std::string::npos);
}

} // namespace
} // namespace ambx
