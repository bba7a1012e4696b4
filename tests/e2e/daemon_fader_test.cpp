// ambxd -f on an emulated controller: a frame from the pipe fades onto the
// lights, and at shutdown the fader thread has switched them off before the
// main thread does the same and closes the controller.
#include "tests/support/colour_reports.h"
#include "tests/support/fifo.h"
#include "tests/support/virtual_usb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using test::colour_reports;
using test::ColourReport;
using test::TransferRecord;

constexpr char pipe_path[] = "/tmp/AMBXPIPE";
constexpr auto bound = 20s;

// The lights as the reports leave them, addresses 0 to 4, from all off.
std::array<uint32_t, 5> lights_after(const std::vector<ColourReport> &reports)
{
    std::array<uint32_t, 5> lights{};
    for (const ColourReport &report : reports)
        if (report.address < 5) lights[report.address] = report.colour;
    return lights;
}

// What a frame source does for each frame: open, write the frame, close.
// The open waits until the daemon opens the pipe for its next pass.
bool write_to_pipe(const std::vector<uint8_t> &bytes)
{
    const int fd = open(pipe_path, O_WRONLY);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    return written;
}

// Lets the daemon's pass under way read nothing and its next open fail, as
// when the pipe goes away: the daemon shuts down.
bool remove_pipe_under_the_daemon()
{
    const int fd = open(pipe_path, O_WRONLY);
    if (fd < 0) return false;
    const bool removed = test::remove_path(pipe_path);
    close(fd);
    return removed;
}

TEST(FaderOnVirtualUsb, FrameFadesInAndTheFaderSwitchesOffBeforeTheMainThread)
{
    test::ScopedFifo pipe(pipe_path);
    ASSERT_TRUE(pipe.created());
    test::VirtualUsb usb;
    // A fade of a second: a tick that a loaded machine delays past a shorter
    // fade would jump to the targets, and the test would see no fade.
    const std::unique_ptr<test::ChildProcess> daemon =
        usb.start({AMBXD, "-f", "1000"}, {.environment = {}, .unset_environment = {"USB_DEBUG"}});
    ASSERT_TRUE(daemon->wait_for_output("Fader-Thread gestartet!\n", bound)) << daemon->out();

    // Triplet 1 gives C1 = 0xF0A0AA (blue 200 dimmed), triplet 2 C2 = 0x20FF40
    // (blue 0x4B dimmed), triplet 3 C3 = 0x804020.
    ASSERT_TRUE(write_to_pipe(
        {0, 0, 0, 0, 9, 9, 9, 0xF0, 0xA0, 200, 0x20, 0xFF, 0x4B, 0x80, 0x40, 0x20, 9, 9, 9}));
    const std::array<uint32_t, 5> shown = {0xF0A0AA, 0x20FF3F, 0x20FF3F, 0xF0A0AA, 0x804020};
    const std::vector<TransferRecord> faded = test::wait_for_transfers(
        usb.log_path(),
        [&](const std::vector<TransferRecord> &records) {
            return lights_after(colour_reports(test::of_device(records, "c0"))) == shown;
        },
        bound);
    ASSERT_EQ(lights_after(colour_reports(test::of_device(faded, "c0"))), shown);

    ASSERT_TRUE(remove_pipe_under_the_daemon());
    ASSERT_EQ(daemon->wait_for_exit(bound), 0) << daemon->err();
    EXPECT_NE(daemon->out().find("Pipe nicht gefunden, schalte aus!\n"), std::string::npos);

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
