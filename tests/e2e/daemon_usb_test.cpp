// The built ambxd against the real libusb-0.1, on controllers that
// ambx-virtual emulates. Most tests keep /tmp/AMBXPIPE missing, so the daemon
// goes from opening the controller straight on to its shutdown. The start
// handshake's traffic is not pinned down here: the checks pick out the calls
// they are about.
#include "tests/support/frame_bytes.h"
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_output.h"
#include "tests/support/daemon_pipe.h"
#include "tests/support/fifo.h"
#include "tests/support/virtual_usb.h"
#include "tests/support/text_search.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace ambx {
namespace {

using test::daemon_pipe_path;
using test::shutdown_line;
using test::TransferRecord;

// Whether every one of `lines` is in `text`, whole and in this order.
bool has_lines_in_order(const std::string &text, const std::vector<std::string> &lines)
{
    // The search for each line starts where the previous match ended, which enforces the order.
    // Other lines may stand between the wanted ones.
    size_t at = 0;
    for (const std::string &line : lines) {
        // The appended newline makes the match reach the end of the line: "Anzahl Controller: 1"
        // is not found in "Anzahl Controller: 12". A last line without a newline does not count.
        size_t found = text.find(line + "\n", at);
        // A hit in the middle of a line is passed over and the search goes on one character later.
        // Position 0 has no character before it and counts as the start of a line.
        while (found != std::string::npos && found > 0 && text[found - 1] != '\n')
            found = text.find(line + "\n", found + 1);
        if (found == std::string::npos) return false;
        at = found + line.size() + 1;
    }
    return true;
}

// Keeps the records of the wanted kinds in the order they were logged, so callers can check a
// sequence of calls by index.
std::vector<TransferRecord> calls(const std::vector<TransferRecord> &records,
                                  const std::vector<UsbCall> &wanted)
{
    std::vector<TransferRecord> found;
    std::copy_if(records.begin(), records.end(), std::back_inserter(found),
                 [&](const TransferRecord &r) {
                     return std::find(wanted.begin(), wanted.end(), r.call) != wanted.end();
                 });
    return found;
}

class DaemonOnVirtualUsb : public testing::Test {
  protected:
    // A pipe left behind by an earlier test would keep the daemon waiting for frames instead of
    // going on to its shutdown. If it cannot be removed, the fatal failure here keeps the test
    // body from running.
    void SetUp() override { ASSERT_TRUE(test::remove_path(daemon_pipe_path)); }

    static test::ProcessResult run_daemon(const test::VirtualUsb &usb)
    {
        // With USB_DEBUG set in the caller's environment, libusb-0.1 would print messages of its
        // own among the output that the tests examine.
        return usb.run({AMBXD}, {.environment = {}, .unset_environment = {"USB_DEBUG"}});
    }
};

TEST_F(DaemonOnVirtualUsb, RegistersConfiguresAndClaimsTheController)
{
    test::VirtualUsb usb;
    const test::ProcessResult result = run_daemon(usb);
    // The output is Latin-1, where 0xD6 is the capital O with umlaut. The literal is split after
    // it because a hex escape takes in every hex digit that follows, and the two letters f would
    // become part of it.
    EXPECT_TRUE(has_lines_in_order(result.out, {"Found supported controller", "Configuration 0",
                                                "Anzahl Controller: 1", "Claiming interface 0",
                                                "\xD6"
                                                "ffne pipe ....."}))
        << result.out;
    EXPECT_EQ(result.exit_status, 0) << result.err;

    const std::vector<TransferRecord> opening =
        calls(test::of_device(usb.transfers(), "c0"),
              {UsbCall::set_configuration, UsbCall::claim_interface, UsbCall::set_altinterface});
    // Exactly three also means that none of these calls was repeated. Their order matters to
    // libusb: an alternate setting can only be chosen on an interface that is already claimed.
    ASSERT_EQ(opening.size(), 3u);
    EXPECT_EQ(opening[0].call, UsbCall::set_configuration);
    EXPECT_EQ(opening[0].value, 1);
    EXPECT_EQ(opening[1].call, UsbCall::claim_interface);
    EXPECT_EQ(opening[1].value, 0);
    EXPECT_EQ(opening[2].call, UsbCall::set_altinterface);
    EXPECT_EQ(opening[2].value, 0);
}

struct RefusalCase {
    const char *name;
    // The switch that makes the emulated controller fail one step of the opening.
    std::string fault;
    std::string messages; // after the registration
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class DaemonRefused : public DaemonOnVirtualUsb, public testing::WithParamInterface<RefusalCase> {};

TEST_P(DaemonRefused, GivesUpWithStatus255AndSendsNothing)
{
    test::VirtualUsb usb({GetParam().fault});
    const test::ProcessResult result = run_daemon(usb);
    // The whole output is compared, so a refused step must be the last one tried: with the
    // configuration refused, no "Claiming interface 0" may appear.
    EXPECT_EQ(result.out, "Found supported controller\nConfiguration 0\nAnzahl Controller: 1\n" +
                              GetParam().messages + "ambx_open(0) failed.\n");
    EXPECT_EQ(result.exit_status, 255);

    const std::vector<TransferRecord> records = test::of_device(usb.transfers(), "c0");
    EXPECT_TRUE(calls(records, {UsbCall::interrupt_write, UsbCall::interrupt_read}).empty());
    // Calling back() on an empty vector is undefined, so this has to be a fatal check.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().call, UsbCall::close) << "the handle is closed again";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DaemonRefused,
    testing::Values(RefusalCase{"ConfigurationRefused", "--refuse-configuration",
                                "Error setting configuration 1\n"},
                    RefusalCase{"ClaimRefused", "--refuse-claim",
                                "Claiming interface 0\nError claiming interface...\n"}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

TEST_F(DaemonOnVirtualUsb, ShutsDownWithLightsOffWhenThePipeIsMissing)
{
    test::VirtualUsb usb;
    const test::ProcessResult result = run_daemon(usb);
    // For output shorter than the shutdown line the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(result.out.size(), shutdown_line.size());
    EXPECT_EQ(result.out.substr(result.out.size() - shutdown_line.size()), shutdown_line);
    EXPECT_EQ(result.exit_status, 0) << result.err;

    // Its last calls: colour 0 to addresses 0 to 4, release, close; nothing after.
    const std::vector<TransferRecord> records = test::of_device(usb.transfers(), "c0");
    // Seven is five colour reports, the release and the close. The iterator arithmetic below needs
    // at least that many records.
    ASSERT_GE(records.size(), 7u);
    const std::vector<TransferRecord> last(records.end() - 7, records.end());
    for (uint8_t address = 0; address < 5; ++address) {
        const TransferRecord &report = last[address];
        SCOPED_TRACE(address);
        EXPECT_EQ(report.call, UsbCall::interrupt_write);
        EXPECT_EQ(report.endpoint, 0x02);
        ASSERT_EQ(report.bytes.size(), 6u);
        // Only the low half of the first byte is compared; the upper half may hold anything here.
        EXPECT_EQ(report.bytes[0] & 0x0F, 1) << "report kind";
        // The second byte carries the address in its upper half, so address 2 gives 0x2B. The cast
        // is needed because the shift yields an int, which braces would refuse to narrow, and the
        // outer parentheses keep the commas from splitting the macro's arguments.
        EXPECT_EQ(Bytes(report.bytes.begin() + 1, report.bytes.end()),
                  (Bytes{static_cast<uint8_t>(address << 4 | 0x0B), 3, 0, 0, 0}));
        // The result of a write is the number of bytes sent, so 6 is the complete report.
        EXPECT_EQ(report.result, 6);
    }
    EXPECT_EQ(last[5].call, UsbCall::release_interface);
    EXPECT_EQ(last[5].value, 0);
    EXPECT_EQ(last[6].call, UsbCall::close);
}

// The two counts must agree with what the switches put on the bus, since they set both the
// expected output and the device names looked up in the log.
struct BusCase {
    const char *name;
    std::vector<std::string> switches;
    int controllers;
    int foreign_devices;
};

void PrintTo(const BusCase &c, std::ostream *os) { *os << c.name; }

class DaemonOnBus : public DaemonOnVirtualUsb, public testing::WithParamInterface<BusCase> {};

TEST_P(DaemonOnBus, RegistersEveryControllerAndOpensOne)
{
    const BusCase &c = GetParam();
    test::VirtualUsb usb(c.switches);
    const test::ProcessResult result = run_daemon(usb);
    EXPECT_EQ(test::count_of(result.out, "Found supported controller\n"), size_t(c.controllers));
    EXPECT_TRUE(
        has_lines_in_order(result.out, {"Anzahl Controller: " + std::to_string(c.controllers)}))
        << result.out;
    EXPECT_EQ(result.exit_status, c.controllers > 0 ? 0 : 255);

    const std::vector<TransferRecord> records = usb.transfers();
    int configured = 0;
    for (int i = 0; i < c.controllers; ++i)
        configured += static_cast<int>(
            test::of_device(records, "c" + std::to_string(i), UsbCall::set_configuration).size());
    // The sum over all controllers shows that one was configured, without saying which. Two
    // controllers give min(2, 1) = 1, and none gives 0.
    EXPECT_EQ(configured, std::min(c.controllers, 1));
    // A foreign device is opened by libusb's scan and by nothing else.
    for (int i = 0; i < c.foreign_devices; ++i)
        for (const TransferRecord &r : test::of_device(records, "f" + std::to_string(i)))
            EXPECT_TRUE(r.call == UsbCall::open || r.call == UsbCall::close)
                << usb_call_name(r.call);
}

INSTANTIATE_TEST_SUITE_P(
    Busses, DaemonOnBus,
    testing::Values(BusCase{"TwoControllers", {"--controllers", "2"}, 2, 0},
                    BusCase{"ForeignDeviceAhead", {"--foreign", "1"}, 1, 1},
                    BusCase{"ForeignDeviceAlone", {"--controllers", "0", "--foreign", "1"}, 0, 1}),
    [](const testing::TestParamInfo<BusCase> &info) { return info.param.name; });

// The parameter is the number of reports the controller still takes before it is gone.
class DaemonUnplugged : public DaemonOnVirtualUsb, public testing::WithParamInterface<int> {};

TEST_P(DaemonUnplugged, NeitherCrashesNorHangs)
{
    test::VirtualUsb usb({"--unplug-after", std::to_string(GetParam())});
    const test::ProcessResult result = run_daemon(usb);
    // Losing the controller after it was opened is no error for the exit status, unlike a failed
    // opening, which gives 255.
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find(shutdown_line), std::string::npos) << result.out;

    const std::vector<TransferRecord> records = test::of_device(usb.transfers(), "c0");
    const std::vector<TransferRecord> writes = calls(records, {UsbCall::interrupt_write});
    // At least one write must have hit the missing device. Otherwise the run would have ended
    // before the unplugging and the test would prove nothing.
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [](const TransferRecord &w) {
        return w.result == -ENODEV;
    })) << "the controller went during the run";
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().call, UsbCall::close);
}

// During the start handshake, after it, in the middle of the switch-off.
INSTANTIATE_TEST_SUITE_P(AfterReports, DaemonUnplugged, testing::Values(1, 2, 4));

// Frames keep coming after the controller went in the middle of one; a stop
// signal still ends the daemon through its shutdown.
TEST(DaemonUnpluggedWithFrames, GoesOnUntilStoppedAndShutsDown)
{
    // The pipe must exist before the daemon starts, or the daemon would go straight to its
    // shutdown.
    const test::ScopedFifo pipe(daemon_pipe_path);
    ASSERT_TRUE(pipe.created());
    test::VirtualUsb usb({"--unplug-after", "4"}); // the handshake's two reports, then two colours
    std::unique_ptr<test::ChildProcess> daemon = usb.start({AMBXD});
    // Read and write: the daemon's every open finds a writer, and frames
    // wait in the pipe until it reads them.
    const int writer = open(pipe.path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const test::FrameBytes frame =
        test::frame_bytes({0x0A141E, 0x28323C, 0x46505A, 0x646E78, 0x000000});
    // Failed reports are logged too, so the count reaches 10 although the second frame goes
    // nowhere. Waiting for each frame keeps the signal below from overtaking it.
    for (size_t frames = 1; frames <= 2; ++frames) {
        ASSERT_EQ(write(writer, frame.data(), frame.size()), ssize_t(frame.size()));
        test::wait_for_transfers(usb.log_path(), test::colour_reports_reach(5 * frames),
                                 test::watchdog);
    }
    daemon->signal(SIGTERM);
    // The writer stays open until the daemon has ended. Closing it earlier would give the daemon
    // an end of file, and the exit would no longer show that the signal was what stopped it.
    const std::optional<int> status = daemon->wait_for_exit(2 * test::watchdog);
    close(writer);

    EXPECT_EQ(status, 0) << daemon->err();
    EXPECT_NE(daemon->out().find(shutdown_line), std::string::npos) << daemon->out();
    const std::vector<TransferRecord> records = test::of_device(usb.transfers(), "c0");
    std::vector<TransferRecord> colours;
    std::copy_if(records.begin(), records.end(), std::back_inserter(colours),
                 test::is_colour_report);
    // Three times five reports. The handshake uses up two of the four that get through, so colours
    // 0 and 1 arrive and those from index 2 on fail, index 9 being the last of the second frame.
    ASSERT_EQ(colours.size(), 15u) << "two frames and the switch-off";
    EXPECT_EQ(colours.front().result, 6) << "there for the first frame";
    EXPECT_EQ(colours[9].result, -ENODEV) << "gone for the second";
    EXPECT_EQ(records.back().call, UsbCall::close);
}

// usbfs gives a claimed interface to no other process: while one ambxd holds
// the controller, ambxctl cannot open it (-8) and a second ambxd exits 255.
TEST(DaemonHoldingTheController, KeepsItFromEveryOtherProcess)
{
    const test::ScopedFifo pipe(daemon_pipe_path);
    ASSERT_TRUE(pipe.created());
    test::VirtualUsb usb;
    // A second pipe holds the script back: its "read go" blocks until the test writes a line.
    const test::ScopedFifo go(usb.log_path() + ".go");
    ASSERT_TRUE(go.created());
    // The arguments after the script become $0, $1 and $2: ambxd, ambxctl and the path of the go
    // pipe. The first ambxd runs in the background, and $! still names it at the end because the
    // others run in the foreground. Standard output of all three is discarded, leaving only the
    // echoed statuses, while their error output still comes through.
    std::unique_ptr<test::ChildProcess> run = usb.start(
        {"/bin/sh", "-c",
         "\"$0\" >/dev/null & read go < \"$2\"; \"$0\" >/dev/null; echo \"second ambxd: $?\"; "
         "\"$1\" off >/dev/null; echo \"ambxctl: $?\"; wait $!; echo \"first ambxd: $?\"",
         AMBXD, AMBXCTL, go.path()});
    // The alternate setting comes after the claim, so once it is logged the first daemon holds the
    // interface. Letting the others start sooner would make it a race for the controller.
    test::wait_for_transfers(
        usb.log_path(),
        [](const std::vector<TransferRecord> &records) {
            return !test::of_device(records, "c0", UsbCall::set_altinterface).empty();
        },
        test::watchdog);
    std::ofstream(go.path()) << "\n";
    // This line appears only when both rivals have finished, so the first daemon is not released
    // while one of them is still trying.
    ASSERT_TRUE(run->wait_for_output("ambxctl: ", test::watchdog)) << run->out();

    // The first one waits for a writer: one comes, and the pipe goes with it.
    const int writer = open(pipe.path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The name goes before the writer closes. In the other order the daemon could see the end of
    // file, open the pipe again and wait for another writer.
    ASSERT_TRUE(test::remove_path(pipe.path()));
    close(writer);
    EXPECT_EQ(run->wait_for_exit(2 * test::watchdog), 0) << run->err();
    EXPECT_EQ(run->out(), "second ambxd: 255\nambxctl: 1\nfirst ambxd: 0\n");
    EXPECT_NE(run->err().find("(-8)"), std::string::npos) << run->err();

    const std::vector<TransferRecord> refused =
        calls(test::of_device(usb.transfers(), "c0"), {UsbCall::set_configuration});
    // All three processes write to the same log, and the script runs them in a fixed order, so the
    // index tells whose call it was. The rivals already fail at setting the configuration, which
    // Linux refuses with EBUSY while an interface is claimed, and so do not reach a claim.
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].result, 0);
    EXPECT_EQ(refused[1].result, -EBUSY) << "the second ambxd";
    EXPECT_EQ(refused[2].result, -EBUSY) << "ambxctl";
}

} // namespace
} // namespace ambx
