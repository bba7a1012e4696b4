// The whole road of a film: ffmpeg makes it, ambx-grab turns its pictures
// into frames in /tmp/AMBXPIPE, the built ambxd takes them, and the colour
// reports reach a controller that ambx-virtual emulates.
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_on_emulated_controllers.h"
#include "testing/process/run_process.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace ambx {
namespace {

using GrabToController = test::DaemonOnEmulatedControllers;

// Half a second of bands (left red, middle green, right blue), then half a
// second of the same bands in other colours.
const std::string film =
    std::string(FFMPEG) +
    " -v error -f lavfi -i 'color=c=black:s=320x180:r=25,format=rgb24,"
    "drawbox=x=0:y=0:w=64:h=180:c=0xFF0000:t=fill,drawbox=x=64:y=0:w=192:h=180:c=0x00FF00:t=fill,"
    "drawbox=x=256:y=0:w=64:h=180:c=0x0000FF:t=fill,"
    "drawbox=x=0:y=0:w=64:h=180:c=0xFFFF00:t=fill:enable=gte(n\\,12),"
    "drawbox=x=64:y=0:w=192:h=180:c=0x808080:t=fill:enable=gte(n\\,12),"
    "drawbox=x=256:y=0:w=64:h=180:c=0x00FFFF:t=fill:enable=gte(n\\,12)' "
    "-frames:v 25 -f rawvideo -pix_fmt rgb24 -";

TEST_F(GrabToController, TheLightsFollowTheFilm)
{
    test::VirtualUsb usb;
    ASSERT_TRUE(start_daemon(usb));

    const test::ProcessResult grabbed = test::run_process(
        {"/bin/sh", "-c", film + " | " + AMBX_GRAB + " --keep --size 320x180 raw:-"});
    EXPECT_EQ(grabbed.exit_status, 0) << grabbed.err;

    std::vector<test::LightColour> expected =
        test::direct_mode_lights(0xFF0000, 0x00FF00, 0x0000FF);
    const std::vector<test::LightColour> second =
        test::direct_mode_lights(0xFFFF00, 0x80806C, 0x00FFFF);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(test::lights_told(test::colour_reports(test::wait_for_transfers(
                  usb.log_path(), test::colour_reports_reach(10), test::watchdog))),
              expected);

    // Under the emulation the daemon waits for a writer with its signals held
    // back, so a last frame lets the stop through.
    daemon->signal(SIGTERM);
    test::run_process({AMBX_FRAME, "--wait", "2", "--off"});
    EXPECT_EQ(daemon->wait_for_exit(test::watchdog), 0) << daemon->err();
}

} // namespace
} // namespace ambx
