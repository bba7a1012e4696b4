// Colour frames through a real FIFO at /tmp/AMBXPIPE into the built ambxd, out
// to a controller that ambx-virtual emulates. Each write below is one opening
// of the pipe, as a frame source makes it; a test waits for the daemon to
// have finished a pass (its reports, or its -d pass line) before the next
// opening, so two openings never meet in one pass.
#include "tests/support/frame_bytes.h"
#include "tests/support/colour_reports.h"
#include "tests/support/daemon_on_emulated_controllers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <fstream>

namespace ambx {
namespace {

using test::ColourReport;
using test::daemon_pipe_path;
using test::write_opening;

using Frame = test::FrameBytes;
using test::frame_bytes;

std::string pass_line(int pass) { return "Durchlauf Nr.: " + std::to_string(pass) + "\n"; }

class PipeLoop : public test::DaemonOnEmulatedControllers {
  protected:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN); // a writer outliving the daemon's read gets EPIPE instead
        DaemonOnEmulatedControllers::SetUp();
    }

    void start(const std::vector<std::string> &switches = {})
    {
        ASSERT_TRUE(start_daemon(usb, switches));
    }

    std::vector<ColourReport> wait_for_colour_reports(size_t count) const
    {
        return test::colour_reports(
            test::of_device(test::wait_for_transfers(
                                usb.log_path(), test::colour_reports_reach(count), test::watchdog),
                            "c0"));
    }

    // The pipe goes while the daemon waits on it: the opening that wakes it
    // is its last, and the next open fails.
    void remove_pipe_and_expect_shutdown()
    {
        ASSERT_TRUE(test::remove_pipe_under_the_daemon());
        expect_clean_shutdown();
    }

    void expect_clean_shutdown()
    {
        EXPECT_EQ(daemon->wait_for_exit(2 * test::watchdog), 0) << daemon->err();
        EXPECT_NE(daemon->out().find(test::shutdown_line), std::string::npos);
        const std::vector<test::TransferRecord> records = test::of_device(usb.transfers(), "c0");
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().call, UsbCall::close);
        const std::vector<ColourReport> reports = test::colour_reports(records);
        ASSERT_GE(reports.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const ColourReport &off = reports[reports.size() - 5 + i];
            EXPECT_EQ(off.address, static_cast<int>(i));
            EXPECT_EQ(off.colour, 0u);
        }
    }

    test::VirtualUsb usb;
};

TEST_F(PipeLoop, FrameReachesTheLightsAsFiveReportsInAddressOrder)
{
    start();
    ASSERT_TRUE(write_opening(frame_bytes({0x010101, 0x102064, 0x3040C8, 0x506070, 0x020202})));
    const std::vector<ColourReport> reports = wait_for_colour_reports(5);
    ASSERT_EQ(reports.size(), 5u);
    const uint32_t c1 = 0x102055, c2 = 0x3040AA, c3 = 0x506070;
    const uint32_t expected[] = {c1, c2, c1, c3, c2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(reports[i].address, i);
        EXPECT_EQ(reports[i].colour, expected[i]) << "address " << i;
    }

    // The sequence numbers go on from the handshake's last header.
    std::vector<test::TransferRecord> headed;
    for (const test::TransferRecord &r :
         test::of_device(usb.transfers(), "c0", UsbCall::interrupt_write))
        if (r.bytes.size() > 1) headed.push_back(r);
    for (size_t i = 1; i < headed.size(); ++i)
        EXPECT_EQ(headed[i].bytes[0] >> 4, ((headed[i - 1].bytes[0] >> 4) + 1) & 0x0F) << i;

    remove_pipe_and_expect_shutdown();
    EXPECT_EQ(daemon->out().find("Durchlauf"), std::string::npos);
}

TEST_F(PipeLoop, DecodesEachFrameOnTheWire)
{
    struct Case {
        const char *name;
        Frame frame;
        std::array<uint32_t, 3> colours; // C1, C2, C3 as sent
    };
    const Case cases[] = {
        {"blue of triplets 1 and 2 dimmed, 3 not",
         frame_bytes({0, 0xFFFFFF, 0x0000C8, 0xFFFFFF, 0}),
         {0xFFFFD8, 0x0000AA, 0xFFFFFF}},
        {"dimming rounds down",
         frame_bytes({0, 0x000080, 0x000064, 0x000006, 0}),
         {0x00006C, 0x000055, 0x000006}},
        {"small blues",
         frame_bytes({0, 0x000014, 0x000006, 0x000001, 0}),
         {0x000011, 0x000005, 0x000001}},
        {"blue 1 vanishes",
         frame_bytes({0, 0x000001, 0x112233, 0x445566, 0}),
         {0x000000, 0x11222B, 0x445566}},
        {"header and triplets 0 and 4 change nothing",
         frame_bytes({0xABCDEF, 0x102030, 0x405060, 0x708090, 0xFEDCBA}, 0xDEADBEEF),
         {0x102028, 0x405051, 0x708090}},
        {"zero bytes make all lights black", Frame{}, {0, 0, 0}},
    };
    start();
    size_t sent = 0;
    for (const Case &c : cases) {
        ASSERT_TRUE(write_opening(c.frame)) << c.name;
        sent += 5;
        const std::vector<ColourReport> reports = wait_for_colour_reports(sent);
        ASSERT_EQ(reports.size(), sent) << c.name;
        const uint32_t by_address[] = {c.colours[0], c.colours[1], c.colours[0], c.colours[2],
                                       c.colours[1]};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(reports[sent - 5 + i].colour, by_address[i]) << c.name << ", address " << i;
    }
    remove_pipe_and_expect_shutdown();
}

TEST_F(PipeLoop, DebugCountsEveryPassAndIncompleteOpeningsSendNothing)
{
    start({"-d"});
    const Frame lit = frame_bytes({0, 0x0A0B0C, 0x0D0E0F, 0x101112, 0});
    struct Opening {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> whole(lit.begin(), lit.end());
    // Less than a frame beyond it: whether the next opening finds those bytes
    // still in the pipe or not, they never make a frame.
    std::vector<uint8_t> frame_and_more(whole);
    frame_and_more.resize(lit.size() + 10, 0x77);
    // The writer may still hold its end when ambxd opens again, which gives
    // ambxd an extra empty pass and lets the next writer join an opening
    // whose bytes are not read yet. Openings without a write between the
    // short ones keep such a join from making 19 bytes out of two of them.
    const Opening openings[] = {
        {"a whole frame", whole},
        {"an opening without a write", {}},
        {"five bytes", {1, 2, 3, 4, 5}},
        {"an opening without a write", {}},
        {"eighteen bytes", std::vector<uint8_t>(18, 0xFF)},
        {"an opening without a write", {}},
        {"a frame and ten bytes more: the frame only", frame_and_more},
    };
    int pass = 0;
    for (const Opening &o : openings) {
        ASSERT_TRUE(write_opening(o.bytes)) << o.name;
        ASSERT_TRUE(daemon->wait_for_output(pass_line(++pass), test::watchdog)) << o.name;
    }
    remove_pipe_and_expect_shutdown();

    const std::vector<ColourReport> reports =
        test::colour_reports(test::of_device(usb.transfers(), "c0"));
    ASSERT_EQ(reports.size(), 15u)
        << "five for each whole frame, none for the rest, the switch-off";
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(reports[i].colour, reports[i % 5].colour) << i;
    EXPECT_EQ(reports[0].colour, 0x0A0B0Au);
}

TEST_F(PipeLoop, RegularFileAtThePathIsReadOverAndOver)
{
    ASSERT_TRUE(test::remove_path(daemon_pipe_path));
    {
        std::ofstream file(daemon_pipe_path, std::ios::binary);
        const Frame frame = frame_bytes({0, 0x203040, 0x506070, 0x8090A0, 0});
        file.write(reinterpret_cast<const char *>(frame.data()), frame.size());
        file << "and more that no pass reads";
    }
    start();
    const std::vector<ColourReport> reports = wait_for_colour_reports(15);
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(reports[i].colour, reports[i % 5].colour) << i;
    EXPECT_EQ(reports[0].colour, 0x203036u);
    ASSERT_TRUE(test::remove_path(daemon_pipe_path));
    expect_clean_shutdown();
}

// A directory left at the path: every open succeeds and every read fails.
// The daemon goes on through its passes until it is told to stop.
TEST_F(PipeLoop, DirectoryAtThePathIsSurvivedUntilAStop)
{
    ASSERT_TRUE(test::remove_path(daemon_pipe_path));
    ASSERT_EQ(mkdir(daemon_pipe_path.c_str(), 0700), 0);
    start({"-d"});
    ASSERT_TRUE(daemon->wait_for_output(pass_line(3), test::watchdog)) << daemon->out();
    daemon->signal(SIGTERM);
    expect_clean_shutdown();
    EXPECT_EQ(test::colour_reports(test::of_device(usb.transfers(), "c0")).size(), 5u)
        << "the switch-off only";
    EXPECT_EQ(rmdir(daemon_pipe_path.c_str()), 0);
}

// A writer that keeps its end open: what it wrote beyond the first frame
// stays in the pipe, and the next opening takes it.
TEST_F(PipeLoop, BytesBeyondTheFrameReachTheNextOpeningWhileTheWriterHoldsIt)
{
    start();
    const int writer = open(daemon_pipe_path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const Frame first = frame_bytes({0, 0x010203, 0x040506, 0x070809, 0});
    const Frame second = frame_bytes({0, 0x112233, 0x445566, 0x778899, 0});
    std::vector<uint8_t> both(first.begin(), first.end());
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(write(writer, both.data(), both.size()), ssize_t(both.size()));
    const std::vector<ColourReport> reports = wait_for_colour_reports(10);
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_EQ(reports[0].colour, 0x010202u);
    EXPECT_EQ(reports[5].colour, 0x11222Bu);
    daemon->signal(SIGTERM);
    expect_clean_shutdown();
    close(writer);
}

// Standard output goes to a reader that has gone: the messages are lost, the
// daemon is not, and its shutdown still switches the lights off.
TEST_F(PipeLoop, ReaderOfTheMessagesGoingAwayChangesNothing)
{
    const test::ScopedFifo out(usb.log_path() + ".out");
    ASSERT_TRUE(out.created());
    daemon = usb.start({"/bin/sh", "-c", "exec \"$0\" -d > \"$1\"", AMBXD, out.path()});
    const int reader = open(out.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    close(reader);
    for (size_t frames = 1; frames <= 2; ++frames) {
        ASSERT_TRUE(write_opening(frame_bytes({0, 0x102030, 0x405060, 0x708090, 0})));
        ASSERT_EQ(wait_for_colour_reports(5 * frames).size(), 5 * frames);
    }
    ASSERT_TRUE(test::remove_pipe_under_the_daemon());
    EXPECT_EQ(daemon->wait_for_exit(2 * test::watchdog), 0) << daemon->err();
    const std::vector<ColourReport> reports =
        test::colour_reports(test::of_device(usb.transfers(), "c0"));
    ASSERT_EQ(reports.size(), 15u);
    for (size_t i = 10; i < 15; ++i) EXPECT_EQ(reports[i].colour, 0u) << i;
}

struct StopCase {
    const char *name;
    int signal;
    bool writer_first; // the daemon is in the read of a writer that never writes
};

void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

class StopSignal : public PipeLoop, public testing::WithParamInterface<StopCase> {};

// Under the emulation a signal reaches the daemon only once its open has
// returned, so a writer comes in every case; what is tested is that the stop
// is not lost and takes the normal shutdown. The writer that comes after the
// signal opens for reading too: a daemon that took the signal before its first
// open never opens the pipe again, and a write-only open would wait forever.
TEST_P(StopSignal, EndsThroughTheShutdown)
{
    start();
    int writer = -1;
    if (GetParam().writer_first) writer = open(daemon_pipe_path.c_str(), O_WRONLY | O_CLOEXEC);
    daemon->signal(GetParam().signal);
    if (!GetParam().writer_first) writer = open(daemon_pipe_path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    expect_clean_shutdown();
    close(writer);
    EXPECT_EQ(test::colour_reports(test::of_device(usb.transfers(), "c0")).size(), 5u)
        << "the switch-off only";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         testing::Values(StopCase{"TermWaitingForAWriter", SIGTERM, false},
                                         StopCase{"IntInTheReadOfASilentWriter", SIGINT, true},
                                         StopCase{"HupWaitingForAWriter", SIGHUP, false}),
                         [](const testing::TestParamInfo<StopCase> &info) {
                             return info.param.name;
                         });

} // namespace
} // namespace ambx
