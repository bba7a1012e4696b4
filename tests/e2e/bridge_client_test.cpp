// ambx-frame and ambx-grab sending through the real ambx-bridge instead of
// the pipe, seen from the bridge's pipe: their colours show, the lower
// priority number wins and hands back without a black frame when it stops,
// and a bridge that is not there yet, or goes away and comes back, is
// reached again with one message for the whole outage.
#include "tests/support/bridge_peers.h"
#include "tests/support/bridge_under_test.h"
#include "tests/support/built_program.h"
#include "testing/process/child_process.h"
#include "tests/support/fifo_recorder.h"
#include "testing/process/run_process.h"
#include "tests/support/temp_fifo.h"
#include "tests/support/text_search.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using test::frame_bytes;

// ambxd shows C1 to C3; three colours leave triplets 0 and 4 black.
std::string three(uint32_t c) { return frame_bytes(0, c, c, c, 0); }

// Six hex digits with the leading zeros kept, as the frame tool's colour arguments are written
// here: 0x00FF00 gives "00FF00". Colours have to stay within 24 bits, since a wider value prints
// more than six digits.
std::string hex(uint32_t c)
{
    char text[8];
    snprintf(text, sizeof text, "%06X", c);
    return text;
}

// Something on the port that takes connections and is no light server: it
// answers the greeting with an HTTP error and hangs up.
class WrongServer {
  public:
    // The socket listens before the constructor returns, so a client that connects at once waits
    // in the backlog instead of being refused, even if the thread has not run yet. A failed bind
    // or listen fails the test but still starts the thread, which leaves the destructor something
    // to join.
    explicit WrongServer(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const int yes = 1;
        // Lets the bind succeed while closed connections of an earlier listener on this port
        // linger in TIME_WAIT.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(fd_, 8) != 0)
            ADD_FAILURE() << "cannot listen on port " << port;
        answering_ = std::thread([this] { answer(); });
    }
    // The thread is joined before the descriptor is closed: it polls and accepts on fd_, and a
    // closed number could already belong to another file. An idle thread sees the flag within its
    // 20 ms poll; one that waits for a silent client's greeting can take about a second longer.
    ~WrongServer()
    {
        done_ = true;
        answering_.join();
        close(fd_);
    }
    WrongServer(const WrongServer &) = delete;
    WrongServer &operator=(const WrongServer &) = delete;

    // Counts from construction, so connections answered before the call are included and may
    // satisfy it at once. False when the time runs out first.
    bool wait_for_connections(int count, std::chrono::milliseconds within)
    {
        std::unique_lock lock(mutex_);
        return answered_.wait_for(lock, within, [&] { return accepted_ >= count; });
    }

  private:
    // Serves one client at a time on the thread; only the count is shared under the mutex, and no
    // lock is held during socket calls, so a waiter is not blocked by a slow client.
    void answer()
    {
        while (!done_) {
            pollfd ready{fd_, POLLIN, 0};
            // The short timeout is what lets the loop look at done_ again when nobody connects.
            if (poll(&ready, 1, 20) != 1) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            // The greeting is read first: closing on unread bytes would reset
            // the connection, and the reply would be lost.
            pollfd greeting{client, POLLIN, 0};
            char bytes[256];
            // A client that says nothing for a second is answered all the same, so it cannot hold
            // the thread for good.
            if (poll(&greeting, 1, 1000) == 1) recv(client, bytes, sizeof bytes, 0);
            const char reply[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
            // The terminating zero of the array is not sent. With MSG_NOSIGNAL a client that has
            // already gone gives an error here; without it SIGPIPE would end the whole test
            // program.
            send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
            close(client);
            // Counted only after the reply is sent and the connection closed, so a waiter that
            // sees the count knows that this client has been turned away.
            const std::lock_guard lock(mutex_);
            ++accepted_;
            answered_.notify_all();
        }
    }

    int fd_;
    // Set by the destructor and read by the thread without the mutex, hence atomic.
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::condition_variable answered_;
    // Guarded by mutex_. Connections fully answered, not merely accepted.
    int accepted_ = 0;
    std::thread answering_;
};

// The TCP port is known before a bridge runs, so a test can build commands and start clients first
// and call start() later, or call it again after the bridge has gone: the clients go on trying the
// same port.
class BridgeClientTest : public test::BridgeUnderTest {
  protected:
    BridgeClientTest() : BridgeUnderTest(AMBX_BRIDGE, {.light_server = true}) {}

    void start() { start_bridge({}, "light server on TCP port"); }

    std::vector<std::string> frame_command(const std::vector<std::string> &arguments) const
    {
        std::vector<std::string> argv = test::built_program(AMBX_FRAME);
        argv.insert(argv.end(), {"--bridge", std::to_string(tcp_port)});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    // With --size 4x4 one rgb24 picture is 4 * 4 * 3 = 48 bytes, which the inputs of the tests are
    // measured by.
    std::vector<std::string> grab_command(const std::vector<std::string> &arguments) const
    {
        std::vector<std::string> argv = test::built_program(AMBX_GRAB);
        argv.insert(argv.end(),
                    {"--bridge", "127.0.0.1:" + std::to_string(tcp_port), "--size", "4x4"});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    // One colour on C1 to C3, held in the bridge's list until stopped.
    std::unique_ptr<test::ChildProcess> hold(uint32_t colour, int priority) const
    {
        // The 600 seconds only have to outlast the test, so that the colour stays in the bridge's
        // list until a signal ends the program.
        return std::make_unique<test::ChildProcess>(
            frame_command({"--priority", std::to_string(priority), "--seconds", "600", hex(colour),
                           hex(colour), hex(colour)}));
    }

    // Text for failed checks: the port and what the sender has written to its standard error so
    // far.
    std::string said_by(const test::ChildProcess &sender) const
    {
        return "bridge at 127.0.0.1:" + std::to_string(tcp_port) + " " + sender.err();
    }
};

TEST_F(BridgeClientTest, EachSourceShowsThroughTheBridgeAtItsDefaultPriority)
{
    // One bridge serves all the cases in turn. Their frames differ from one another, so a frame
    // left by an earlier case cannot pass for the one expected now.
    start();
    // Five 4x4 pictures of one colour, in rgb24.
    const auto pictures = [](const char *pixel) {
        std::string bytes;
        // 16 pixels times 5 pictures at 3 bytes each make 240 bytes. The pixel is appended as a C
        // string, so none of its bytes may be zero: the copy would stop there.
        for (int i = 0; i < 16 * 5; ++i) bytes += pixel;
        return bytes;
    };
    struct Case {
        const char *name;
        std::vector<std::string> argv;
        std::string input;
        std::string frame;
        const char *priority;
    };
    // Of the two lines on standard input the second is expected, as it is the one that stays. The
    // frame tool's three colours leave the outer triplets black, while a picture colours all five.
    const Case cases[] = {
        {"one frame", frame_command({"102030", "405060", "708090"}), "",
         frame_bytes(0, 0x102030, 0x405060, 0x708090, 0), "priority 50"},
        {"lines", frame_command({"--stdin"}), "111111 222222 333333\n010203 040506 070809\n",
         frame_bytes(0, 0x010203, 0x040506, 0x070809, 0), "priority 50"},
        {"pictures", grab_command({"raw:-"}), pictures("\x33\x66\x99"),
         frame_bytes(0x336699, 0x336699, 0x336699, 0x336699, 0x336699), "priority 150"},
        {"one picture", grab_command({"--once", "raw:-"}), pictures("\x22\x44\x66"),
         frame_bytes(0x224466, 0x224466, 0x224466, 0x224466, 0x224466), "priority 150"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ProcessOptions options;
        options.input = c.input;
        const test::ProcessResult result = test::run_process(c.argv, options);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_TRUE(frame_seen(c.frame));
        EXPECT_TRUE(bridge->wait_for_error(c.priority, bound)) << bridge->err();
    }
    // Run once more for its standard output, which the loop above does not look at.
    const test::ProcessResult one =
        test::run_process(frame_command({"102030", "405060", "708090"}));
    EXPECT_EQ(one.out, "ambx-frame: 1 frame written to the bridge at 127.0.0.1:" +
                           std::to_string(tcp_port) + "\n");
}

TEST_F(BridgeClientTest, TheLowerNumberWinsAndHandsBackWithoutABlackFrame)
{
    // Each sender starts only once the one before is seen on the lights, which fixes the order of
    // arrival. frame_seen gives the index of the opening it found, and passing that on keeps the
    // next search from matching anything older.
    start();
    const auto background = hold(0xFF0000, 150);
    const auto red = frame_seen(three(0xFF0000));
    ASSERT_TRUE(red) << background->err();
    const auto desk = hold(0x00FF00, 100);
    const auto green = frame_seen(three(0x00FF00), *red);
    ASSERT_TRUE(green) << desk->err();
    // Comes last but numbers higher: taken by the bridge, never shown.
    EXPECT_EQ(test::run_process(frame_command({"--priority", "200", "0000FF", "0000FF", "0000FF"}))
                  .exit_status,
              0);

    // The winner is ended by a signal while the red sender still runs, so red has to come from the
    // bridge's list and not from a new start.
    desk->signal(SIGTERM);
    EXPECT_TRUE(desk->wait_for_exit(bound));
    const auto handed_back = frame_seen(three(0xFF0000), *green);
    ASSERT_TRUE(handed_back);
    // Everything from the first green up to the returning red must be green. With green at opening
    // 5 and red at 9, openings 5 to 8 are checked, and a black frame at the handover would be
    // among them.
    const std::vector<std::string> openings = recorder.openings();
    for (size_t i = *green; i < *handed_back; ++i)
        EXPECT_EQ(openings[i], three(0x00FF00)) << "opening " << i;
    // Checked over the whole record, as the blue of priority 200 may not appear at any moment.
    for (const std::string &frame : openings) EXPECT_NE(frame, three(0x0000FF));
}

// Refused at first, then something that is no light server: the same
// outage, said once, however often the client tries again.
TEST_F(BridgeClientTest, ABridgeThatComesLaterIsReached)
{
    // Started with nothing on the port, so the first attempt is refused.
    const auto sender = hold(0x123456, 150);
    ASSERT_TRUE(sender->wait_for_error("not reachable (Connection refused); retrying", bound))
        << said_by(*sender);
    {
        // The block ends the wrong server before start(), since the bridge needs the same port.
        // Two connections are awaited because the second proves that the client tries again after
        // a wrong answer too.
        WrongServer wrong(tcp_port);
        EXPECT_TRUE(wrong.wait_for_connections(2, bound)) << said_by(*sender);
    }
    start();
    EXPECT_TRUE(frame_seen(three(0x123456))) << said_by(*sender);
    EXPECT_TRUE(sender->wait_for_error("reached again", bound)) << said_by(*sender);
    // The refusal and the wrong answers together may be reported once only.
    EXPECT_EQ(test::count_of(sender->err(), "retrying"), 1u) << said_by(*sender);
}

TEST_F(BridgeClientTest, ABridgeKilledAndRestartedIsReachedAgain)
{
    start();
    const auto sender = hold(0x345678, 150);
    const auto before = frame_seen(three(0x345678));
    ASSERT_TRUE(before) << said_by(*sender);
    bridge->kill();
    ASSERT_TRUE(sender->wait_for_error("lost (it closed the connection); retrying", bound))
        << said_by(*sender);
    // The colour is the same before and after the outage, so only openings from this count on
    // prove that the restarted bridge shows it.
    const size_t openings = recorder.openings().size();
    start();
    EXPECT_TRUE(frame_seen(three(0x345678), openings)) << said_by(*sender);
    EXPECT_TRUE(sender->wait_for_error("reached again", bound)) << said_by(*sender);
    EXPECT_EQ(test::count_of(sender->err(), "retrying"), 1u) << said_by(*sender);
    sender->signal(SIGINT);
    EXPECT_TRUE(sender->wait_for_exit(bound));
}

// A bridge that takes sets without answering them is left, not fed for ever.
TEST_F(BridgeClientTest, AHungBridgeIsLeftAndReachedWhenItWakes)
{
    start();
    const auto sender = hold(0x456789, 150);
    const auto before = frame_seen(three(0x456789));
    ASSERT_TRUE(before) << said_by(*sender);
    // A stopped process keeps its sockets open and the kernel still takes data for it, so the
    // client sees no closed connection and has to notice the missing answers.
    bridge->signal(SIGSTOP);
    EXPECT_TRUE(sender->wait_for_error("lost (it stopped answering); retrying", bound))
        << said_by(*sender);
    bridge->signal(SIGCONT);
    EXPECT_TRUE(sender->wait_for_error("reached again", bound)) << said_by(*sender);
    EXPECT_EQ(test::count_of(sender->err(), "retrying"), 1u) << said_by(*sender);
}

// A run whose last colours the bridge never took did not end on what it
// meant to show: it says so and exits 1, whether the bridge was never there
// or hung before the end.
TEST_F(BridgeClientTest, ARunThatEndsWithoutTheBridgeSaysSoAndFails)
{
    struct Case {
        const char *name;
        bool hung;
        std::vector<std::string> argv;
        std::string input;
        std::string said;
    };
    // The frame runs carry a time limit and the picture run ends with its 240 bytes of input, five
    // pictures. The hung case gets three seconds, to leave room for the frame to be seen and the
    // bridge stopped before the run ends.
    const Case cases[] = {
        {"frames, no bridge", false,
         frame_command({"--seconds", "1", "102030", "102030", "102030"}), "",
         "away at the end: it never got the last colours"},
        {"pictures, no bridge", false, grab_command({"raw:-"}), std::string(4 * 4 * 3 * 5, '\x40'),
         "away at the end: it never got the last colours"},
        {"frames, the bridge hung", true,
         frame_command({"--seconds", "3", "102030", "102030", "102030"}), "", "the last colours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case starts a bridge; the two before it need the port unserved.
        if (c.hung) start();
        test::ProcessOptions options;
        options.input = c.input;
        test::ChildProcess sender(c.argv, options);
        if (c.hung) {
            ASSERT_TRUE(frame_seen(three(0x102030))) << said_by(sender);
            bridge->signal(SIGSTOP);
        }
        // Waited for while the bridge is still stopped, but compared only after the bridge has
        // been woken and ended. Empty when the sender did not exit in time, which is unequal to 1
        // and fails as well.
        const std::optional<int> status = sender.wait_for_exit(bound);
        if (c.hung) {
            // A stopped process acts on a termination signal only once it continues, so it is
            // woken before it is asked to end.
            bridge->signal(SIGCONT);
            EXPECT_EQ(stop_bridge(), 0);
        }
        EXPECT_EQ(status, 1) << said_by(sender);
        EXPECT_TRUE(sender.wait_for_error(c.said, bound)) << said_by(sender);
    }
}

TEST(BridgeClientCommandLine, RefusesAndGivesUp)
{
    // Nothing listens on the first port, while the second has a server that answers wrongly; no
    // bridge runs in this test.
    const std::string port = std::to_string(test::free_port(SOCK_STREAM));
    const std::string wrong_port = std::to_string(test::free_port(SOCK_STREAM));
    WrongServer wrong(static_cast<uint16_t>(std::stoi(wrong_port)));
    const std::vector<std::string> colours = {"ff0000", "00ff00", "0000ff"};
    struct Case {
        const char *program;
        std::vector<std::string> arguments;
        int status;
        std::string said;
    };
    // Status 2 means that the command line was refused, 1 that the program tried and gave up. An
    // address must be complete and numeric: three parts or a host name are refused, and so is port
    // 0.
    const Case cases[] = {
        {AMBX_FRAME, {"--priority", "10"}, 2, "ambx-frame: --priority is for --bridge only"},
        {AMBX_FRAME,
         {"--bridge", port, "--priority", "255"},
         2,
         "--priority takes 0 to 254, not 255"},
        {AMBX_FRAME, {"--bridge", "1.2.3:" + port}, 2, "--bridge takes [ADDRESS:]PORT, not 1.2.3:"},
        {AMBX_FRAME, {"--bridge", "0"}, 2, "--bridge takes [ADDRESS:]PORT, not 0"},
        {AMBX_GRAB,
         {"--priority", "1", "--size", "2x2", "raw:-"},
         2,
         "ambx-grab: --priority is for --bridge only"},
        {AMBX_GRAB,
         {"--bridge", "localhost:" + port, "--size", "2x2", "raw:-"},
         2,
         "ambx-grab: --bridge takes [ADDRESS:]PORT, not localhost:"},
        {AMBX_FRAME,
         {"--bridge", port, "--wait", "0.3"},
         1,
         "ambx-frame: gave up on the bridge at 127.0.0.1:" + port + " after 0.3 s"},
        {AMBX_FRAME,
         {"--bridge", wrong_port, "--wait", "0.3"},
         1,
         "not reachable (it answered \"HTTP/1.0 400 Bad Request\" to hello); retrying"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = test::built_program(c.program);
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // Compared as a std::string, since == on two char pointers compares addresses. The frame
        // tool gets valid colours in each of its cases, so that missing colours cannot be the
        // reason for a refusal.
        if (c.program == std::string(AMBX_FRAME))
            argv.insert(argv.end(), colours.begin(), colours.end());
        const test::ProcessResult result = test::run_process(argv);
        EXPECT_EQ(result.exit_status, c.status) << c.said << "\n" << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace ambx
