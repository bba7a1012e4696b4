// A sender that this project did not write: OLA's olad sends E1.31 or Art-Net, and the
// bridge turns it into frames, first into a FIFO of the test's own, then
// into ambxd, whose emulated controller must see OLA's colours. The bridge
// starts first: olad binds the port after it to send from it, while a
// bridge after olad is refused the port olad holds.
#include "tests/support/bridge_peers.h"
#include "testing/e131_builder/e131_builder.h"
#include "tests/support/built_program.h"
#include "testing/process/child_process.h"
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_on_emulated_controllers.h"
#include "tests/support/fifo_recorder.h"
#include "tests/support/ola_sender.h"
#include "testing/process/run_process.h"
#include "tests/support/temp_fifo.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>

namespace ambx {
namespace {

using namespace std::chrono_literals;

constexpr auto bound = 20s;

// E1.31 on its port and the universe, Art-Net off; or the other way round.
std::unique_ptr<test::ChildProcess> start_bridge(const std::string &pipe, uint16_t universe,
                                                 bool artnet = false)
{
    std::vector<std::string> argv = test::built_program(AMBX_BRIDGE);
    for (const std::string &word :
         {std::string("-v"), std::string("--pipe"), pipe,
          std::string(artnet ? "--artnet-universe" : "--universe"), std::to_string(universe),
          std::string(artnet ? "--e131" : "--artnet"), std::string("off"), std::string("--udp-raw"),
          std::string("off"), std::string("--ddp"), std::string("off"),
          std::string("--light-server"), std::string("off"), std::string("--http"),
          std::string("off"), std::string("--hyperion-json"), std::string("off")})
        argv.push_back(word);
    auto bridge = std::make_unique<test::ChildProcess>(argv);
    const char *ready = artnet ? "Art-Net on UDP port 6454" : "E1.31 on UDP port 5568";
    if (!bridge->wait_for_error(ready, bound)) ADD_FAILURE() << bridge->err();
    return bridge;
}

// The lights were told `expected` last, within the bound.
bool lights_come_to(const test::VirtualUsb &usb, const std::vector<test::LightColour> &expected)
{
    auto told_last = [&](const std::vector<test::TransferRecord> &records) {
        const std::vector<test::LightColour> told =
            test::lights_told(test::colour_reports(records));
        return told.size() >= expected.size() &&
               std::equal(expected.begin(), expected.end(), told.end() - expected.size());
    };
    return told_last(test::wait_for_transfers(usb.log_path(), told_last, bound));
}

class OlaBridgeTest : public test::DaemonOnEmulatedControllers {
  protected:
    void SetUp() override
    {
        const std::string missing = test::OlaSender::missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        DaemonOnEmulatedControllers::SetUp();
    }
};

TEST_F(OlaBridgeTest, OlaLevelsReachThePipe)
{
    constexpr uint16_t universe = 17;
    test::TempFifo fifo;
    test::FifoRecorder recorder(fifo.path());
    const auto bridge = start_bridge(fifo.path(), universe);
    test::OlaSender ola(universe);
    ASSERT_EQ(ola.failure(), "");

    ASSERT_TRUE(ola.set_levels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    const auto first = recorder.wait_for_opening(
        test::frame_bytes(0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F), bound);
    ASSERT_TRUE(first) << bridge->err();
    // Fewer channels than fifteen: the rest are at zero.
    ASSERT_TRUE(ola.set_levels({255, 128, 0}));
    EXPECT_TRUE(recorder.wait_for_opening(test::frame_bytes(0xFF8000, 0, 0, 0, 0), bound, *first))
        << bridge->err();
    EXPECT_NE(bridge->err().find("showing E1.31 source \"OLA Server\", universe 17, priority 100"),
              std::string::npos)
        << bridge->err();
}

// OLA's Art-Net output sends to the broadcast address, as desks do by
// default, and pads three channels to an even four.
TEST_F(OlaBridgeTest, OlaArtNetReachesThePipe)
{
    constexpr uint16_t universe = 0;
    test::TempFifo fifo;
    test::FifoRecorder recorder(fifo.path());
    const auto bridge = start_bridge(fifo.path(), universe, true);
    test::OlaSender ola(universe, test::OlaSender::Plugin::artnet);
    ASSERT_EQ(ola.failure(), "");

    ASSERT_TRUE(ola.set_levels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    const auto first = recorder.wait_for_opening(
        test::frame_bytes(0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F), bound);
    ASSERT_TRUE(first) << bridge->err();
    ASSERT_TRUE(ola.set_levels({255, 128, 0}));
    EXPECT_TRUE(recorder.wait_for_opening(test::frame_bytes(0xFF8000, 0, 0, 0, 0), bound, *first))
        << bridge->err();
    EXPECT_NE(bridge->err().find(":6454, universe 0"), std::string::npos) << bridge->err();
}

// olad binds the E1.31 port after the bridge, as every receiver may (with
// SO_REUSEADDR); a sender's unicast to this machine still reaches the bridge.
TEST_F(OlaBridgeTest, OlaBesideTheBridgeTakesNoneOfItsUnicast)
{
    constexpr uint16_t universe = 19;
    test::TempFifo fifo;
    test::FifoRecorder recorder(fifo.path());
    const auto bridge = start_bridge(fifo.path(), universe);
    test::OlaSender ola(universe);
    ASSERT_EQ(ola.failure(), "");

    test::E131Fields fields;
    fields.universe = universe;
    fields.slots = test::five_colours(0x0C0B0A, 0x0C0B0A, 0x0C0B0A, 0x0C0B0A, 0x0C0B0A);
    test::send_datagram(5568, test::e131_packet(fields));
    EXPECT_TRUE(recorder.wait_for_opening(
        test::frame_bytes(0x0C0B0A, 0x0C0B0A, 0x0C0B0A, 0x0C0B0A, 0x0C0B0A), bound))
        << bridge->err();
}

// The whole road: OLA -> ambx-bridge -> /tmp/AMBXPIPE -> ambxd -> the
// emulated controller, in direct mode.
TEST_F(OlaBridgeTest, OlaColoursReachTheEmulatedController)
{
    constexpr uint16_t universe = 18;
    test::VirtualUsb usb;
    ASSERT_TRUE(start_daemon(usb));
    const auto bridge = start_bridge(test::daemon_pipe_path, universe);
    test::OlaSender ola(universe);
    ASSERT_EQ(ola.failure(), "");

    // Blue only in C3, which ambxd does not dim.
    ASSERT_TRUE(ola.set_levels({0, 0, 0, 10, 20, 0, 30, 40, 0, 50, 60, 70}));
    EXPECT_TRUE(lights_come_to(usb, test::direct_mode_lights(0x0A1400, 0x1E2800, 0x323C46)))
        << bridge->err();

    // The bridge's last frame is black.
    bridge->signal(SIGTERM);
    EXPECT_EQ(bridge->wait_for_exit(bound), 0) << bridge->err();
    EXPECT_TRUE(lights_come_to(usb, test::direct_mode_lights(0, 0, 0)));
    // Under the emulation the daemon waits for a writer with its signals held
    // back, so a last frame lets the stop through.
    daemon->signal(SIGTERM);
    test::run_process({AMBX_FRAME, "--wait", "2", "--off"});
    EXPECT_EQ(daemon->wait_for_exit(test::watchdog), 0) << daemon->err();
}

} // namespace
} // namespace ambx
