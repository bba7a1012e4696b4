// Every frame that a writer says it wrote reaches the lights, however the
// writers and the built ambxd are scheduled: writers that follow each other
// at once, a grab stopped at any moment, a bridge stopped after its sender.
// ambxd runs under ambx-virtual; what reaches its lights is read from the
// transfer log.
#include "tests/support/bridge_peers.h"
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_on_emulated_controllers.h"
#include "testing/process/run_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <cstdio>
#include <random>
#include <thread>

namespace ambx {
namespace {

using namespace std::chrono_literals;

// Long enough for any one frame on a loaded machine, short enough that a
// lost one fails the test well before the daemon's watchdog.
constexpr auto frame_bound = 10s;
// Hundreds of programs started one after another on busy cores, under a
// sanitizer on a small machine, take longer than the usual watchdog.
const std::vector<std::string> long_watchdog = {"--timeout", "900"};
constexpr auto longest_run = 600s;

// Writers descheduled between any two of their steps: the windows in which a
// writer can meet the reader's old opening are widest then.
class BusyCores {
  public:
    BusyCores()
    {
        const unsigned count = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            loops_.push_back(std::make_unique<test::ChildProcess>(
                std::vector<std::string>{"/bin/sh", "-c", "while :; do :; done"}));
    }

  private:
    std::vector<std::unique_ptr<test::ChildProcess>> loops_; // killed by pid when they go
};

std::string hex(uint32_t colour)
{
    char text[7];
    snprintf(text, sizeof text, "%06X", colour);
    return text;
}

std::vector<test::LightColour> lights_told(const std::vector<test::TransferRecord> &records)
{
    return test::lights_told(test::colour_reports(test::of_device(records, "c0")));
}

// The latest colour of each of the five lights is `colour`.
bool lights_show(const std::vector<test::TransferRecord> &records, uint32_t colour)
{
    const std::vector<test::LightColour> told = lights_told(records);
    std::array<bool, 5> shown{};
    for (auto light = told.rbegin(); light != told.rend(); ++light) {
        if (light->address < 0 || light->address >= 5 || shown[light->address]) continue;
        if (light->colour != colour) return false;
        shown[light->address] = true;
    }
    return std::all_of(shown.begin(), shown.end(), [](bool seen) { return seen; });
}

testing::AssertionResult lights_come_to(const test::VirtualUsb &usb, uint32_t colour)
{
    if (lights_show(
            test::wait_for_transfers(
                usb.log_path(), [&](const auto &r) { return lights_show(r, colour); }, frame_bound),
            colour))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the lights never came to " << hex(colour);
}

// Colours without blue, which ambxd dims; pair i's two colours differ from
// each other and from the pairs before and after it.
uint32_t first_colour(int pair) { return uint32_t(1 + pair % 250) << 16; }
uint32_t second_colour(int pair) { return uint32_t(1 + pair % 250) << 8; }

std::string single_frame(uint32_t colour)
{
    const std::string c = hex(colour);
    return std::string(AMBX_FRAME) + " " + c + " " + c + " " + c;
}

using DeliveryUnderLoad = test::DaemonOnEmulatedControllers;

// Direct mode shows every frame it reads: the lights are told each pair's
// two colours, in order, and nothing else.
TEST_F(DeliveryUnderLoad, BackToBackWritersReachDirectModeInOrder)
{
    constexpr int pairs = 500;
    test::VirtualUsb usb(long_watchdog);
    ASSERT_TRUE(start_daemon(usb));
    std::string script = "set -e\n";
    std::vector<test::LightColour> expected;
    for (int pair = 0; pair < pairs; ++pair) {
        script += single_frame(first_colour(pair)) + " >/dev/null\n" +
                  single_frame(second_colour(pair)) + " >/dev/null\n";
        for (const uint32_t colour : {first_colour(pair), second_colour(pair)}) {
            const auto lights = test::direct_mode_lights(colour, colour, colour);
            expected.insert(expected.end(), lights.begin(), lights.end());
        }
    }
    {
        BusyCores busy;
        test::ProcessOptions options;
        options.bound = longest_run;
        const test::ProcessResult written = test::run_process({"/bin/sh", "-c", script}, options);
        ASSERT_EQ(written.exit_status, 0) << written.err;
    }
    EXPECT_EQ(lights_told(test::wait_for_transfers(
                  usb.log_path(), test::colour_reports_reach(expected.size()), frame_bound)),
              expected);
}

// The fader may skip the first of two frames, never the second: after each
// pair, all five lights come to its second colour.
TEST_F(DeliveryUnderLoad, BackToBackWritersEndTheFadeOnTheSecondColour)
{
    constexpr int pairs = 100;
    test::VirtualUsb usb(long_watchdog);
    ASSERT_TRUE(start_daemon(usb, {"-f", "125"}));
    BusyCores busy;
    for (int pair = 0; pair < pairs; ++pair) {
        const test::ProcessResult written = test::run_process(
            {"/bin/sh", "-c",
             single_frame(first_colour(pair)) + " && " + single_frame(second_colour(pair))});
        ASSERT_EQ(written.exit_status, 0) << written.err;
        ASSERT_TRUE(lights_come_to(usb, second_colour(pair))) << "pair " << pair;
    }
}

// However far it got (before its first frame, between two, inside the
// write of one), a grab stopped by SIGTERM leaves the lights black.
TEST_F(DeliveryUnderLoad, AGrabStoppedAtAnyMomentLeavesTheLightsBlack)
{
    constexpr int stops = 100;
    test::VirtualUsb usb(long_watchdog);
    ASSERT_TRUE(start_daemon(usb));
    std::mt19937 random(29);
    std::uniform_int_distribution<int> moment_ms(0, 120);
    for (int stop = 0; stop < stops; ++stop) {
        // Pictures of noise: every one changes the colours, so frames go out
        // as fast as the grab writes them.
        test::ChildProcess grab({AMBX_GRAB, "--fps", "80", "--size", "8x8", "raw:/dev/urandom"});
        // The stop's moment is what the test varies, not something to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
        grab.signal(SIGTERM);
        // A stop before the grab has its handlers kills it before it wrote anything.
        const std::optional<int> status = grab.wait_for_exit(frame_bound);
        ASSERT_TRUE(status == 0 || status == 128 + SIGTERM) << grab.err();
        ASSERT_TRUE(lights_come_to(usb, 0)) << "stop " << stop << "\n" << grab.err();
    }
}

// The bridge's last black frame after SIGTERM reaches the lights every time.
TEST_F(DeliveryUnderLoad, TheBridgesLastBlackReachesTheLights)
{
    constexpr int runs = 50;
    test::VirtualUsb usb(long_watchdog);
    ASSERT_TRUE(start_daemon(usb));
    for (int run = 0; run < runs; ++run) {
        const uint16_t port = test::free_port(SOCK_DGRAM);
        test::ChildProcess bridge({AMBX_BRIDGE, "-v", "--e131", "off", "--light-server", "off",
                                   "--http", "off", "--mqtt", "off", "--hyperion-json", "off",
                                   "--ddp", "off", "--artnet", "off", "--udp-raw",
                                   std::to_string(port)});
        ASSERT_TRUE(bridge.wait_for_error("raw UDP on port", frame_bound)) << bridge.err();
        const uint32_t colour = first_colour(run);
        std::vector<uint8_t> leds;
        for (int i = 0; i < 10; ++i)
            leds.insert(leds.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
        test::send_datagram(port, leds);
        ASSERT_TRUE(lights_come_to(usb, colour)) << "run " << run << "\n" << bridge.err();
        bridge.signal(SIGTERM);
        ASSERT_EQ(bridge.wait_for_exit(frame_bound), 0) << bridge.err();
        ASSERT_TRUE(lights_come_to(usb, 0)) << "run " << run << "\n" << bridge.err();
    }
}

} // namespace
} // namespace ambx
