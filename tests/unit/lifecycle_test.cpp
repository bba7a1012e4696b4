// The daemon's start-up and shutdown in-process, on a controller behind the
// USB double: what happens around the pipe loop, the fall-back to direct mode
// among it.
#include "daemon/lifecycle.h"
#include "daemon/pipe_loop.h"
#include "daemon/settings.h"
#include "driver/ambx.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/threads_cannot_be_created.h"
#include "testing/usb_double/usb_double.h"

#include <gtest/gtest.h>

namespace ambx {
namespace {

class Lifecycle : public testing::Test {
  protected:
    void SetUp() override { usb_double::plug({{&controller}}); }
    void TearDown() override
    {
        fader_switch = false;
        ambx_close(0);
        usb_double::plug({});
    }

    ControllerModel controller;
};

// A fader that cannot start would swallow every frame: the daemon sends them
// itself, and its shutdown finds no thread to stop.
TEST_F(Lifecycle, FailedFaderStartFallsBackToDirectMode)
{
    fader_switch = true;
    std::string out;
    std::string err;
    bool started = false;
    {
        test::ThreadsCannotBeCreated no_threads;
        test::StdoutCapture output;
        testing::internal::CaptureStderr();
        started = start_up();
        err = testing::internal::GetCapturedStderr();
        out = output.take();
    }
    ASSERT_TRUE(started) << out;
    EXPECT_NE(out.find("Anzahl Controller: 1\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 17), "\xD6"
                                           "ffne pipe .....\n");
    EXPECT_EQ(err, "Fehler beim Starten des Fader-Threads!\n");
    EXPECT_FALSE(fader_switch);

    controller.clear_events();
    uint8_t frame[frame_size] = {};
    frame[7] = 0x40;
    take_frame(frame, frame_size);
    ASSERT_EQ(controller.writes().size(), 5u) << "the frame went straight to the lights";

    test::StdoutCapture output;
    shut_down();
    EXPECT_EQ(output.take(), "Pipe nicht gefunden, schalte aus!\n");
    const std::vector<UsbEvent> writes = controller.writes();
    ASSERT_EQ(writes.size(), 10u);
    for (size_t i = 5; i < 10; ++i) EXPECT_EQ(writes[i].bytes.back(), 0) << i;
    EXPECT_EQ(controller.events().back().call, UsbCall::close);
}

TEST_F(Lifecycle, ControllerThatCannotBeOpenedEndsTheStartUp)
{
    controller.faults.claim_refused = true;
    test::StdoutCapture output;
    EXPECT_FALSE(start_up());
    const std::string out = output.take();
    EXPECT_EQ(out.substr(out.size() - 21), "ambx_open(0) failed.\n") << out;
}

} // namespace
} // namespace ambx
