// ambxd -f on an emulated controller: a frame from the pipe fades onto the
// lights, and at shutdown the fader thread has switched them off before the
// main thread does the same and closes the controller.
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_on_emulated_controllers.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using test::colour_reports;
using test::ColourReport;
using test::TransferRecord;
using FaderOnVirtualUsb = test::DaemonOnEmulatedControllers;

constexpr auto bound = 20s;

// The lights as the reports leave them, addresses 0 to 4, from all off.
std::array<uint32_t, 5> lights_after(const std::vector<ColourReport> &reports)
{
    std::array<uint32_t, 5> lights{};
    for (const ColourReport &report : reports)
        if (report.address < 5) lights[report.address] = report.colour;
    return lights;
}

TEST_F(FaderOnVirtualUsb, FrameFadesInAndTheFaderSwitchesOffBeforeTheMainThread)
{
    test::VirtualUsb usb;
    // A fade of a second: a tick that a loaded machine delays past a shorter
    // fade would jump to the targets, and the test would see no fade.
    ASSERT_TRUE(start_daemon(usb, {"-f", "1000"}, "Fader-Thread gestartet!\n",
                             {.environment = {}, .unset_environment = {"USB_DEBUG"}}));

    // Triplet 1 gives C1 = 0xF0A0AA (blue 200 dimmed), triplet 2 C2 = 0x20FF40
    // (blue 0x4B dimmed), triplet 3 C3 = 0x804020.
    const uint8_t frame[] = {0,    0,    0,    0,    9,    9,    9, 0xF0, 0xA0, 200,
                             0x20, 0xFF, 0x4B, 0x80, 0x40, 0x20, 9, 9,    9};
    ASSERT_TRUE(test::write_opening(frame));
    const std::array<uint32_t, 5> shown = {0xF0A0AA, 0x20FF3F, 0x20FF3F, 0xF0A0AA, 0x804020};
    const std::vector<TransferRecord> faded = test::wait_for_transfers(
        usb.log_path(),
        [&](const std::vector<TransferRecord> &records) {
            return lights_after(colour_reports(test::of_device(records, "c0"))) == shown;
        },
        bound);
    ASSERT_EQ(lights_after(colour_reports(test::of_device(faded, "c0"))), shown);

    ASSERT_TRUE(test::remove_pipe_under_the_daemon());
    ASSERT_EQ(daemon->wait_for_exit(bound), 0) << daemon->err();
    EXPECT_NE(daemon->out().find(test::shutdown_line), std::string::npos);

    const std::vector<TransferRecord> records = test::of_device(usb.transfers(), "c0");
    const std::vector<ColourReport> reports = colour_reports(records);

    // A fade, not a jump: address 0 passes through colours on its way.
    int on_the_way = 0;
    for (const ColourReport &report : reports)
        if (report.address == 0 && report.colour != 0 && report.colour != shown[0]) ++on_the_way;
    EXPECT_GT(on_the_way, 0);

    // The fader's switch-off, then the main thread's, then release and close.
    ASSERT_GE(reports.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const ColourReport &report = reports[reports.size() - 10 + i];
        EXPECT_EQ(report.address, int(i % 5)) << "report " << i << " of the shutdown";
        EXPECT_EQ(report.colour, 0u) << "report " << i << " of the shutdown";
    }
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2].call, UsbCall::release_interface);
    EXPECT_EQ(records.back().call, UsbCall::close) << "nothing after the close";

    // One thread at a time: every report took the next sequence number.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_EQ(reports[i].sequence, (reports[i - 1].sequence + 1) & 0x0F) << "report " << i;
}

} // namespace
} // namespace ambx
