// The emulated controller as the real libusb-0.1 sees it: replies computed by
// the controller model, reads nobody answers waiting until libusb gives them
// up, and the faults ambx-virtual is told to have.
#include "tests/support/fifo.h"
#include "tests/support/virtual_usb.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace ambx {
namespace {

// The device count request (address 15, query, selector 0) and the model's
// reply for its three default devices.
const std::string count_request = "w:11f00100";
const std::string count_reply = "11f00103";

struct ChatCase {
    const char *name;
    std::vector<std::string> switches;
    std::vector<std::string> steps;
    std::string out;
};

void PrintTo(const ChatCase &c, std::ostream *os) { *os << c.name; }

class VirtualController : public testing::TestWithParam<ChatCase> {};

TEST_P(VirtualController, AnswersLibusbAsTheModelSays)
{
    const ChatCase &c = GetParam();
    test::VirtualUsb usb(c.switches);
    std::vector<std::string> command{LIBUSB_CHAT};
    command.insert(command.end(), c.steps.begin(), c.steps.end());
    const test::ProcessResult result = usb.run(command);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exit_status, 0) << result.err;

    // A read nobody answered was given up by libusb, not refused at once:
    // only then does the log carry the time it waited.
    for (const test::TransferRecord &read :
         test::of_device(usb.transfers(), "c0", UsbCall::interrupt_read))
        EXPECT_EQ(read.result == -ETIMEDOUT, read.timeout_ms >= 0) << read.endpoint;
}

const ChatCase chats[] = {
    {"CountRequestIsAnswered", {}, {count_request, "r:81:64"}, "w 4\nr 4 " + count_reply + "\n"},
    {"ReadWithoutRequestTimesOut", {}, {"r:81:64"}, "r -110 \n"},
    {"SecondInEndpointNeverAnswers",
     {},
     {count_request, "r:83:64", "r:81:64"},
     "w 4\nr -110 \nr 4 " + count_reply + "\n"},
    {"SilentControllerLetsReadsTimeOut",
     {"--silent"},
     {count_request, "r:81:64"},
     "w 4\nr -110 \n"},
    // libusb-0.1 reports the bytes a transfer moved and drops its status:
    // a reply too long for the buffer and a stalled write both read as 0.
    {"ReplyLongerThanTheBufferReadsAsNothing", {}, {count_request, "r:81:2"}, "w 4\nr 0 \n"},
    {"FailingWriteMovesNothing", {"--fail-writes"}, {"w:110b03ff0000"}, "w 0\n"},
    {"UnpluggedControllerRefusesEveryTransfer",
     {"--unplug-after", "1"},
     {"w:110b03ff0000", "w:211b03ff0000", "r:81:64"},
     "w 6\nw -19\nr -19 \n"},
};

INSTANTIATE_TEST_SUITE_P(Chats, VirtualController, testing::ValuesIn(chats),
                         [](const testing::TestParamInfo<ChatCase> &info) {
                             return info.param.name;
                         });

TEST(VirtualControllerUnplugged, IsGoneFromTheBusForTheNextScan)
{
    test::VirtualUsb usb({"--unplug-after", "1"});
    const std::string chat = LIBUSB_CHAT;
    const test::ProcessResult result =
        usb.run({"/bin/sh", "-c", chat + " w:110b03ff0000 && " + chat});
    EXPECT_EQ(result.out, "w 6\nno controller\n");
}

// A command that would wait on reads for ten seconds is killed, in the
// middle of one, by a watchdog of a second.
TEST(VirtualControllerWatchdog, KillsACommandThatRunsTooLongAndSaysSo)
{
    test::VirtualUsb usb({"--silent", "--timeout", "1"});
    std::vector<std::string> command{LIBUSB_CHAT};
    command.insert(command.end(), 50, "r:81:64");
    const test::ProcessResult result = usb.run(command);
    EXPECT_EQ(result.exit_status, test::watchdog_status);
    EXPECT_NE(result.err.find("watchdog"), std::string::npos) << result.err;
}

// What the command left running in the background goes with it.
TEST(VirtualControllerWatchdog, KillsTheCommandsWholeProcessGroup)
{
    test::VirtualUsb usb({"--timeout", "1"});
    const std::string pid_file = usb.log_path() + ".pid";
    const test::ProcessResult result =
        usb.run({"/bin/sh", "-c", "sleep 1000 & echo $! > \"$0\"; wait", pid_file});
    EXPECT_EQ(result.exit_status, test::watchdog_status);
    int pid = 0;
    std::ifstream(pid_file) >> pid;
    unlink(pid_file.c_str());
    ASSERT_GT(pid, 0);
    // Readable once the process has ended; gone already is as good.
    const int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pid_fd < 0) return;
    pollfd ended{pid_fd, POLLIN, 0};
    const bool gone = poll(&ended, 1, 10'000) == 1;
    EXPECT_TRUE(gone) << "the background sleep still runs";
    if (!gone) kill(pid, SIGKILL);
    close(pid_fd);
}

struct RefusedSwitchCase {
    const char *name;
    std::vector<std::string> switches;
    std::string error;
};

void PrintTo(const RefusedSwitchCase &c, std::ostream *os) { *os << c.name; }

class VirtualControllerCommandLine : public testing::TestWithParam<RefusedSwitchCase> {};

// A wrong command line is ambx-virtual's own failure (125), said under its
// name, and the command never runs.
TEST_P(VirtualControllerCommandLine, RefusesAWrongSwitchUnderItsName)
{
    const RefusedSwitchCase &c = GetParam();
    const test::ProcessResult result = test::VirtualUsb(c.switches).run({"/bin/echo", "ran"});
    EXPECT_EQ(result.exit_status, 125);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.error + "\nTry 'ambx-virtual --help'.\n");
}

const RefusedSwitchCase refused_switches[] = {
    {"Unknown", {"--bogus"}, "ambx-virtual: unrecognized option '--bogus'"},
    {"BadNumber", {"--controllers", "two"}, "ambx-virtual: bad value 'two' for --controllers"},
    {"ZeroTimeout", {"--timeout", "0"}, "ambx-virtual: bad value '0' for --timeout"},
};

INSTANTIATE_TEST_SUITE_P(Switches, VirtualControllerCommandLine,
                         testing::ValuesIn(refused_switches),
                         [](const auto &info) { return info.param.name; });

// ambx-virtual with `usb`'s switches around `shell_words` (a shell command in
// which $0 is libusb_chat), in a terminal that script gives it.
std::unique_ptr<test::ChildProcess> in_a_terminal(const test::VirtualUsb &usb,
                                                  const std::string &shell_words)
{
    std::string command;
    for (const std::string &word : usb.argv({"/bin/sh", "-c", shell_words, LIBUSB_CHAT}))
        command += "'" + word + "' ";
    return std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/script", "-qfec", command, "/dev/null"});
}

const std::string orange_block = "\033[48;2;255;128;0m";

// The lights show the colours sent, and the terminal gets its whole screen
// back at the end.
TEST(VirtualControllerLights, ShowTheColoursAndGiveTheTerminalBack)
{
    test::VirtualUsb usb({"--lights"});
    const test::ScopedFifo go(usb.log_path() + ".go");
    ASSERT_TRUE(go.created());
    const auto terminal =
        in_a_terminal(usb, "\"$0\" w:110b03ff8000 >/dev/null && read go < " + go.path());

    ASSERT_TRUE(terminal->wait_for_output(orange_block, std::chrono::seconds{30}))
        << terminal->out();
    std::ofstream(go.path()) << "\n";
    EXPECT_EQ(terminal->wait_for_exit(std::chrono::seconds{30}), 0);
    const std::string out = terminal->out();
    EXPECT_GT(out.rfind("\0337\033[r"), out.rfind(orange_block))
        << "scroll region reset at the end";
}

// A controller unplugged and plugged in again shows on the same place of the
// line: the new one's lights, not those the old one had last.
TEST(VirtualControllerLights, FollowAControllerPluggedInAgain)
{
    test::VirtualUsb usb({"--lights", "--unplug-after", "1", "--replug-after", "50"});
    const test::ScopedFifo go(usb.log_path() + ".go");
    ASSERT_TRUE(go.created());
    // The second write is tried until the controller is back.
    const auto terminal = in_a_terminal(
        usb,
        "\"$0\" w:110b03ff8000 >/dev/null; until \"$0\" w:110b030000ff >/dev/null; do :; done; "
        "read go < " +
            go.path());

    const std::string blue_block = "\033[48;2;0;0;255m";
    ASSERT_TRUE(terminal->wait_for_output(orange_block, std::chrono::seconds{30}))
        << terminal->out();
    EXPECT_TRUE(terminal->wait_for_output(blue_block, std::chrono::seconds{30})) << terminal->out();
    std::ofstream(go.path()) << "\n";
    EXPECT_EQ(terminal->wait_for_exit(std::chrono::seconds{30}), 0);
}

} // namespace
} // namespace ambx
