// ambxd -r on an emulated controller that is unplugged in the middle of a
// frame: it says so, looks for the controller once a second, and when one is
// plugged in again shows the latest frame on it; a stop signal ends it through
// the normal shutdown in every state.
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_on_emulated_controllers.h"
#include "tests/support/frame_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace ambx {
namespace {

const std::string lost_line = "Controller lost, looking for it once a second\n";
const std::string found_line = "Controller found again\n";
// The handshake's two reports, then two colours of the first frame.
const std::vector<std::string> unplug_in_first_frame = {"--unplug-after", "4"};

// Triplets 1 to 3 without blue, so that no dimming changes them.
test::FrameBytes frame_of(uint32_t c1, uint32_t c2, uint32_t c3)
{
    return test::frame_bytes({0, c1, c2, c3, 0});
}

// The lights of c0 as the reports since its last configuration left them.
std::array<uint32_t, 5> lights_since_last_open(const std::vector<test::TransferRecord> &records)
{
    std::vector<test::TransferRecord> since;
    for (const test::TransferRecord &r : test::of_device(records, "c0")) {
        if (r.call == UsbCall::set_configuration && r.result == 0) since.clear();
        since.push_back(r);
    }
    std::array<uint32_t, 5> lights{};
    for (const test::ColourReport &report : test::colour_reports(since))
        if (report.result == 6 && report.address < 5)
            lights[static_cast<size_t>(report.address)] = report.colour;
    return lights;
}

class DaemonReconnecting : public test::DaemonOnEmulatedControllers {
  protected:
    void TearDown() override
    {
        if (writer >= 0) close(writer);
    }

    void start(const test::VirtualUsb &usb, const std::vector<std::string> &options)
    {
        ASSERT_TRUE(start_daemon(usb, options));
        // Read and write: frames wait in the pipe, and the daemon waits in
        // read(), where a stop signal reaches it.
        writer = open(test::daemon_pipe_path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
    }

    void write_frame(const test::FrameBytes &frame)
    {
        ASSERT_EQ(write(writer, frame.data(), frame.size()), ssize_t(frame.size()));
    }

    void stop_and_expect_clean_exit()
    {
        daemon->signal(SIGTERM);
        EXPECT_EQ(daemon->wait_for_exit(2 * test::watchdog), 0) << daemon->err();
        EXPECT_NE(daemon->out().find(test::shutdown_line), std::string::npos) << daemon->out();
    }

    int writer = -1;
};

struct ModeCase {
    const char *name;
    std::vector<std::string> options;
    std::array<int, 5> triplet_by_address; // which of C1, C2, C3 each address shows
};

void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.name; }

class DaemonReconnectingIn : public DaemonReconnecting,
                             public testing::WithParamInterface<ModeCase> {};

// The frame that came while the controller was away is the one shown when
// it is back: at once in direct mode, faded to in fader mode.
TEST_P(DaemonReconnectingIn, ShowsTheLatestFrameOnTheControllerPluggedInAgain)
{
    std::vector<std::string> switches = unplug_in_first_frame;
    switches.insert(switches.end(), {"--replug-after", "1500"});
    test::VirtualUsb usb(switches);
    std::vector<std::string> options = {"-r"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    start(usb, options);

    write_frame(frame_of(0x102000, 0x304000, 0x506070));
    ASSERT_TRUE(daemon->wait_for_output(lost_line, test::watchdog)) << daemon->out();
    const uint32_t latest[] = {0xA0B000, 0xC0D000, 0xE0F010};
    write_frame(frame_of(latest[0], latest[1], latest[2]));
    ASSERT_TRUE(daemon->wait_for_output(found_line, test::watchdog)) << daemon->out();

    std::array<uint32_t, 5> expected{};
    for (size_t address = 0; address < 5; ++address)
        expected[address] = latest[GetParam().triplet_by_address[address] - 1];
    const std::vector<test::TransferRecord> records = test::wait_for_transfers(
        usb.log_path(),
        [&](const std::vector<test::TransferRecord> &r) {
            return lights_since_last_open(r) == expected;
        },
        test::watchdog);
    EXPECT_EQ(lights_since_last_open(records), expected);
    stop_and_expect_clean_exit();
    EXPECT_EQ(daemon->out().find(lost_line), daemon->out().rfind(lost_line)) << "said once";
}

INSTANTIATE_TEST_SUITE_P(Modes, DaemonReconnectingIn,
                         testing::Values(ModeCase{"Direct", {}, {1, 2, 1, 3, 2}},
                                         ModeCase{"Fader", {"-f", "25"}, {1, 2, 2, 1, 3}}),
                         [](const testing::TestParamInfo<ModeCase> &info) {
                             return info.param.name;
                         });

TEST_F(DaemonReconnecting, StopWhileLookingForTheControllerEndsThroughTheShutdown)
{
    test::VirtualUsb usb(unplug_in_first_frame);
    start(usb, {"-r"});
    write_frame(frame_of(0x102000, 0x304000, 0x506070));
    ASSERT_TRUE(daemon->wait_for_output(lost_line, test::watchdog)) << daemon->out();
    stop_and_expect_clean_exit();
    const std::vector<test::TransferRecord> records = test::of_device(usb.transfers(), "c0");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().call, UsbCall::close);
}

} // namespace
} // namespace ambx
