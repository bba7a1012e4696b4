// The built ambxctl against the real libusb-0.1, on controllers that
// ambx-virtual emulates: what a person typing the commands would get, and the
// reports the controller receives.
#include "tests/support/colour_reports.h"
#include "tests/support/virtual_usb.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>

namespace ambx {
namespace {

using test::TransferRecord;

// USB_DEBUG is unset because libusb-0.1 reads it from the environment and then prints its own
// messages on standard error, which these tests compare exactly. Without this the results would
// depend on the shell the tests are started from.
test::ProcessResult run_ambxctl(const test::VirtualUsb &usb, const std::vector<std::string> &args)
{
    std::vector<std::string> command{AMBXCTL};
    command.insert(command.end(), args.begin(), args.end());
    return usb.run(command, {.environment = {}, .unset_environment = {"USB_DEBUG"}});
}

bool ends_with(const std::string &text, const std::string &end)
{
    // The length check has to come first: with a text shorter than the ending, the unsigned
    // subtraction wraps round and compare() throws std::out_of_range.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The result holds copies in their recorded order, and the callers rely on that order when they
// compare whole lists of writes.
std::vector<TransferRecord> of_call(const std::vector<TransferRecord> &records, UsbCall call)
{
    std::vector<TransferRecord> found;
    std::copy_if(records.begin(), records.end(), std::back_inserter(found),
                 [&](const TransferRecord &r) { return r.call == call; });
    return found;
}

// The records after the start handshake, which ends with the device count request.
std::vector<TransferRecord> after_handshake(const std::vector<TransferRecord> &records)
{
    // The size is checked before bytes[1], so shorter writes in the log are skipped and never
    // indexed out of range.
    const auto count_request = std::find_if(records.begin(), records.end(), [](const auto &r) {
        return r.call == UsbCall::interrupt_write && r.bytes.size() == 4 && r.bytes[1] == 0xF0;
    });
    // Its reply belongs to the handshake too.
    if (records.end() - count_request < 2) return {};
    // Skips two records, the request and the one after it. If the request was not found, or
    // nothing follows it, the check above has already returned an empty list, so a broken
    // handshake shows up in the caller as missing records. With exactly these two records left,
    // the range is empty as well.
    return {count_request + 2, records.end()};
}

// The switches configure the emulated bus, while the options go to ambxctl after the word list.
// The expected output is compared whole, so a missing or extra line fails the case.
struct ListCase {
    const char *name;
    std::vector<std::string> switches;
    std::vector<std::string> options;
    std::string out;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ListCase. A failing case is then printed by its name instead of as a dump of the struct's bytes.
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

class AmbxctlList : public testing::TestWithParam<ListCase> {};

TEST_P(AmbxctlList, ShowsEveryRegisteredControllerAndOpensNone)
{
    test::VirtualUsb usb(GetParam().switches);
    std::vector<std::string> args{"list"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const test::ProcessResult result = run_ambxctl(usb, args);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    // A controller that had been opened for use would have left a set_configuration record, so an
    // empty list stands for none opened.
    EXPECT_TRUE(of_call(usb.transfers(), UsbCall::set_configuration).empty());
}

// The driver's lines for one controller. With -v they come once per controller and ahead of the
// whole list, so two controllers give this text twice and then the two "closed" lines.
const std::string found = "Found supported controller\nConfiguration 0\n";

// The names become part of the test names, so they must be unique and made only of letters, digits
// and underscores. The same holds for the other suites below.
INSTANTIATE_TEST_SUITE_P(
    Busses, AmbxctlList,
    testing::Values(ListCase{"NoController", {"--controllers", "0"}, {}, "no controller found\n"},
                    ListCase{"TwoControllers",
                             {"--controllers", "2"},
                             {},
                             "controller 0: closed\ncontroller 1: closed\n"},
                    ListCase{"TwoControllersVerbose",
                             {"--controllers", "2"},
                             {"-v"},
                             found + found + "controller 0: closed\ncontroller 1: closed\n"}),
    [](const testing::TestParamInfo<ListCase> &info) { return info.param.name; });

TEST(AmbxctlInfo, TabulatesTheLightTheFanAndTheRumbler)
{
    test::VirtualUsb usb;
    const test::ProcessResult result = run_ambxctl(usb, {"info", "--verbose"});
    // Only the end of the output is compared, because --verbose puts the driver's own lines in
    // front of the table.
    EXPECT_TRUE(ends_with(result.out, "controller 0: 3 devices\n"
                                      "device  type     position description\n"
                                      "0       Light    Left     Left wall washer light\n"
                                      "1       Fan      Middle   Fan\n"
                                      "2       Rumbler  Right    Rumbler\n"))
        << result.out;
    EXPECT_NE(result.out.find("Reported type: Rumbler\nDescription: Rumbler\n"), std::string::npos)
        << "the driver's own lines come through";
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);

    // (address, start offset) of every block read: the light's block has two parts.
    std::vector<std::pair<int, int>> block_reads;
    // Picks out the block reads by their six bytes and the low half of byte 1. The high half is
    // the device address, and bytes 3 and 4 are the offset, high byte first. The light's second
    // read has 0x01 in byte 1 and 0x00 0x3B as offset, which gives the pair (0, 59).
    for (const TransferRecord &w : of_call(usb.transfers(), UsbCall::interrupt_write))
        if (w.bytes.size() == 6 && (w.bytes[1] & 0x0F) == 0x1)
            block_reads.emplace_back(w.bytes[1] >> 4, w.bytes[3] << 8 | w.bytes[4]);
    const std::vector<std::pair<int, int>> expected{{0, 0}, {0, 59}, {1, 0}, {2, 0}};
    EXPECT_EQ(block_reads, expected);
}

struct ReportCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<Bytes> reports; // whole, header included: the handshake took sequence number 1
    // An unset reply means that no interrupt read may follow the handshake at all. In the table
    // below, a bare {} in this place gives an unset optional, not an empty reply.
    std::optional<Bytes> reply; // read after the last report
    std::string out = "";
};

void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.name; }

class AmbxctlReports : public testing::TestWithParam<ReportCase> {};

TEST_P(AmbxctlReports, ReachTheControllerAsTyped)
{
    const ReportCase &c = GetParam();
    test::VirtualUsb usb;
    const test::ProcessResult result = run_ambxctl(usb, c.args);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, c.out);

    // Narrowed to one device first, so that the last two records checked below are the end of that
    // controller's own session.
    const std::vector<TransferRecord> records =
        after_handshake(test::of_device(usb.transfers(), "c0"));
    std::vector<Bytes> written;
    for (const TransferRecord &w : of_call(records, UsbCall::interrupt_write)) {
        // In a USB endpoint address the top bit gives the direction: 0x02 goes out to the
        // controller, and 0x81 below comes in from it.
        EXPECT_EQ(w.endpoint, 0x02);
        EXPECT_EQ(w.result, static_cast<int>(w.bytes.size()));
        written.push_back(w.bytes);
    }
    // Compares number, order and content together, so an additional report fails the case just as
    // a wrong byte does.
    EXPECT_EQ(written, c.reports);
    const std::vector<TransferRecord> reads = of_call(records, UsbCall::interrupt_read);
    if (c.reply) {
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].endpoint, 0x81);
        EXPECT_EQ(reads[0].bytes, *c.reply);
    } else {
        EXPECT_TRUE(reads.empty());
    }
    // Stops here if the handshake was not found or the session broke off, since size() - 2 would
    // wrap and back() is undefined on an empty vector.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2].call, UsbCall::release_interface);
    EXPECT_EQ(records.back().call, UsbCall::close);
}

// The address goes in the high half of the second byte, so it must be from 0 to 15: address 3
// gives 0x3B. The cast is needed because narrowing an int inside braces does not compile.
Bytes black(uint8_t header, int address)
{
    return {header, static_cast<uint8_t>(address << 4 | 0x0B), 0x03, 0, 0, 0};
}

// The high half of the first byte is the sequence number, which starts at 2 here and rises by one
// per report, as Off shows with 0x21 to 0x61. In Sequence, -2 is sent as the 16-bit value 0xFF
// 0xFE, high byte first, and two colours make the payload 2 + 2 * 3 = 8 bytes, seen in the low
// bits of 0x48. Without colours, 2 bytes remain and the byte is 0x42.
INSTANTIATE_TEST_SUITE_P(
    Commands, AmbxctlReports,
    testing::Values(
        ReportCase{"Set", {"set", "2", "FF8000"}, {{0x21, 0x2B, 0x03, 0xFF, 0x80, 0x00}}, {}},
        ReportCase{"Off",
                   {"off"},
                   {black(0x21, 0), black(0x31, 1), black(0x41, 2), black(0x51, 3), black(0x61, 4)},
                   {}},
        ReportCase{"Sequence",
                   {"sequence", "4", "-2", "010203", "#0a0b0c"},
                   {{0x21, 0x4B, 0x48, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x0A, 0x0B, 0x0C}},
                   {}},
        ReportCase{"SequenceWithoutColours",
                   {"sequence", "1", "0x1234"},
                   {{0x21, 0x1B, 0x42, 0x12, 0x34}},
                   {}},
        ReportCase{"Command", {"command", "3", "0x7F", "2", "5"}, {{0x22, 0x35, 0x01, 0x7F}}, {}},
        ReportCase{"Request",
                   {"request", "7", "9", "1", "2", "0xFF"},
                   {{0x21, 0x79, 0x01, 0x02, 0xFF}},
                   Bytes{0x21, 0x79, 0x00},
                   "reply: 0x21 0x79 0x00\n"}),
    [](const testing::TestParamInfo<ReportCase> &info) { return info.param.name; });

// The count must not be negative, as the cast would turn it into a huge one. The payload is 2
// bytes of time and 3 per colour, so the 21 colours used below make 65 bytes, which is refused as
// too long.
std::vector<std::string> sequence_of_black(int colours)
{
    std::vector<std::string> args{"sequence", "0", "0"};
    args.insert(args.end(), static_cast<size_t>(colours), "000000");
    return args;
}

struct FailureCase {
    const char *name;
    std::vector<std::string> switches;
    std::vector<std::string> args;
    // 2 stands for a command line that was rejected, 1 for a command that was accepted and then
    // failed.
    int status;
    std::string err;
    std::string driver_line; // what the driver printed about it on standard output
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class AmbxctlFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(AmbxctlFailures, NameTheirCauseAndExitWithTheirStatus)
{
    const FailureCase &c = GetParam();
    test::VirtualUsb usb(c.switches);
    const test::ProcessResult result = run_ambxctl(usb, c.args);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_status, c.status);
    // An empty driver_line is found in any text, so this check passes by itself for such cases and
    // the stricter one below takes over.
    EXPECT_NE(result.out.find(c.driver_line), std::string::npos) << result.out;
    if (c.driver_line.empty()) {
        EXPECT_EQ(result.out, "") << "the driver's lines need -v";
    }
    if (c.status == 2) {
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(usb.transfers().empty()) << "a bad command line touches no controller";
    }
}

// WritesFail and SilentController end with the same message from ambxctl, and only the driver's
// line tells them apart, which is why both pass -v. The switch is given before the command in one
// case and after it in others, so both places are covered.
INSTANTIATE_TEST_SUITE_P(
    Errors, AmbxctlFailures,
    testing::Values(FailureCase{"BadAddress",
                                {},
                                {"set", "16", "FFFFFF"},
                                2,
                                "ambxctl: ADDRESS '16' is not a number from 0 to 15\n",
                                ""},
                    FailureCase{"BadColour",
                                {},
                                {"sequence", "0", "0", "FFFFFF", "orange"},
                                2,
                                "ambxctl: COLOUR 'orange' is not RRGGBB or #RRGGBB\n",
                                ""},
                    FailureCase{"MissingOperand",
                                {},
                                {"command", "3", "0x7F", "2"},
                                2,
                                "ambxctl: command needs ADDRESS VALUE KIND CODE\n",
                                ""},
                    FailureCase{"NoControllerAtTheIndex",
                                {},
                                {"set", "-c", "3", "0", "FFFFFF"},
                                1,
                                "ambxctl: controller 3: no controller registered (-2)\n",
                                ""},
                    FailureCase{"ClaimRefused",
                                {"--refuse-claim"},
                                {"off", "-v"},
                                1,
                                "ambxctl: controller 0: controller could not be configured (-8)\n",
                                "Error claiming interface..."},
                    FailureCase{"WritesFail",
                                {"--fail-writes"},
                                {"set", "2", "FF8000", "-v"},
                                1,
                                "ambxctl: controller 0 does not answer: its start handshake got "
                                "no reply\n",
                                "Not all bytes sent"},
                    FailureCase{"Unplugged",
                                {"--unplug-after", "2"},
                                {"set", "2", "FF8000", "-v"},
                                1,
                                "ambxctl: controller 0: light address 2: USB transfer failed "
                                "(-19)\n",
                                "Error reading data -19"},
                    FailureCase{"RequestToAnUnpluggedController",
                                {"--unplug-after", "2"},
                                {"request", "7", "9", "1"},
                                1,
                                "ambxctl: controller 0: request: exchange failed (0)\n",
                                ""},
                    FailureCase{"SilentController",
                                {"--silent"},
                                {"-v", "request", "7", "9", "1"},
                                1,
                                "ambxctl: controller 0 does not answer: its start handshake got "
                                "no reply\n",
                                "No response on start transactions"},
                    FailureCase{"SequenceTooLong",
                                {},
                                sequence_of_black(21),
                                1,
                                "ambxctl: controller 0: sequence: payload too long for one report "
                                "(-9)\n",
                                ""}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

// Stopped while light address 2 is white (the five lights switched off, 0 and
// 1 lit and put out, 2 lit): every light ends black, and ambxctl ends by the
// signal as a shell expects.
TEST(AmbxctlIdentify, AStopInTheMiddleSwitchesEveryLightOff)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        // A fresh bus for each signal keeps the reports of one run out of the count for the next.
        test::VirtualUsb usb;
        // Started in the background instead of through run_ambxctl, because the signal has to
        // arrive while the command is still running.
        const std::unique_ptr<test::ChildProcess> run = usb.start(
            {AMBXCTL, "identify"}, {.environment = {}, .unset_environment = {"USB_DEBUG"}});
        // Ten reports reach the wanted moment: five for switching off (0 to 4), white and black
        // for light 0 (5, 6) and for light 1 (7, 8), then white for light 2 at index 9.
        const auto lit = test::colour_reports(test::wait_for_transfers(
            usb.log_path(), test::colour_reports_reach(10), test::watchdog));
        // The wait can end at the watchdog with fewer reports, so the size is asserted before
        // lit[9] is read.
        ASSERT_GE(lit.size(), 10u) << signal_number;
        ASSERT_EQ(lit[9].address, 2) << signal_number;
        ASSERT_EQ(lit[9].colour, 0xFFFFFFu) << signal_number;
        run->signal(signal_number);
        // Shells report death by a signal as 128 plus its number, for example 130 for SIGINT,
        // which is 2.
        EXPECT_EQ(run->wait_for_exit(test::watchdog), 128 + signal_number) << run->err();

        // Later reports overwrite earlier ones, so each slot ends with the last colour sent to
        // that light. The log is read after the exit, when the closing reports are in it. A light
        // that got no report stays unset, which does not equal 0 and so fails too.
        std::array<std::optional<uint32_t>, 5> last{};
        for (const test::ColourReport &report : test::colour_reports(usb.transfers()))
            if (report.address >= 0 && report.address < 5) last[report.address] = report.colour;
        for (int address = 0; address < 5; ++address)
            EXPECT_EQ(last[address], 0u)
                << "light address " << address << ", signal " << signal_number;
    }
}

} // namespace
} // namespace ambx
