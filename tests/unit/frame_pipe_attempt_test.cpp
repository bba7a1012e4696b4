#include "frames/frame_pipe.h"

#include "frames/clock.h"
#include "frames/interruption.h"
#include "tests/support/temp_fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ambx::frames::Attempt;
using ambx::frames::Delivery;
using ambx::frames::FramePipe;
using ambx::frames::Handover;
using ambx::frames::monotonic_ns;

// Each byte holds its own index, so a shifted or reordered frame shows up in what is read.
ambx::protocol::Frame numbered_frame()
{
    ambx::protocol::Frame frame;
    for (size_t i = 0; i < ambx::protocol::frame_size; ++i)
        frame.bytes[i] = static_cast<uint8_t>(i);
    return frame;
}

TEST(FramePipeAttemptTest, WritesOnlyWhileAReaderHasThePipeOpen)
{
    ambx::test::TempFifo fifo;
    FramePipe pipe(fifo.path().c_str(), 0);
    const auto unread = pipe.try_deliver(numbered_frame());
    EXPECT_EQ(unread.status, Attempt::no_reader);
    EXPECT_EQ(unread.messages, std::vector<std::string>{"no reader has " + fifo.path() +
                                                        " open; is ambxd running?"});

    const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(pipe.try_deliver(numbered_frame()).status, Attempt::written);
    uint8_t bytes[ambx::protocol::frame_size + 1];
    EXPECT_EQ(read(reader, bytes, sizeof bytes), static_cast<ssize_t>(ambx::protocol::frame_size));
    EXPECT_EQ(bytes[18], 18);
    close(reader);
    EXPECT_EQ(pipe.settle(monotonic_ns()), Handover::taken);
    EXPECT_EQ(pipe.frames_written(), 1u);
}

// What the writer concludes from what the reader did with its opening; only
// a frame taken counts. A decided frame frees the pipe for the next, and a
// reader that came back into an opening of the held end gets the next frame
// there, without an opening of the writer's own.
TEST(FramePipeAttemptTest, AFrameIsTakenOnlyOnceReadAndLetGo)
{
    enum class Then { holds_on, lets_go, comes_back };
    struct Case {
        const char *name;
        bool reads;
        Then then;
        int64_t looked_after_ns;
        Handover handover;
    };
    constexpr int64_t let_go_ns = ambx::frames::HeldWriteEnd::let_go_ns;
    constexpr int64_t reader_away_ns = ambx::frames::HeldWriteEnd::reader_away_ns;
    for (const Case &c : {
             Case{"read and let go", true, Then::lets_go, 0, Handover::taken},
             // It stays in the pipe for the reader's next opening...
             Case{"let go unread", false, Then::lets_go, 0, Handover::waiting},
             // ...unless no reader comes for it.
             Case{"let go unread, nobody back", false, Then::lets_go, reader_away_ns,
                  Handover::unread},
             Case{"read, let go, back at once", true, Then::comes_back, 0, Handover::taken},
             Case{"let go unread, back at once", false, Then::comes_back, 0, Handover::waiting},
             Case{"read, opening still held", true, Then::holds_on, 0, Handover::waiting},
             Case{"read, opening held past the bound", true, Then::holds_on, let_go_ns,
                  Handover::taken},
             Case{"neither read nor let go", false, Then::holds_on, 100 * let_go_ns,
                  Handover::waiting},
         }) {
        SCOPED_TRACE(c.name);
        ambx::test::TempFifo fifo;
        FramePipe pipe(fifo.path().c_str(), 0);
        int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(pipe.try_deliver(numbered_frame()).status, Attempt::written);
        uint8_t bytes[ambx::protocol::frame_size];
        if (c.reads) {
            ASSERT_EQ(read(reader, bytes, sizeof bytes), ssize_t{sizeof bytes});
        }
        if (c.then != Then::holds_on) close(reader);
        if (c.then == Then::comes_back) reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_EQ(pipe.settle(monotonic_ns() + c.looked_after_ns), c.handover);
        EXPECT_EQ(pipe.frames_written(), c.handover == Handover::taken ? 1u : 0u);
        EXPECT_EQ(pipe.end().in_flight(), c.handover == Handover::waiting);
        EXPECT_EQ(pipe.end().open_to_reader(), c.then == Then::comes_back && c.reads);
        if (c.then == Then::comes_back) {
            // Unread, the frame is still in the pipe for the new opening.
            if (!c.reads) {
                ASSERT_EQ(read(reader, bytes, sizeof bytes), ssize_t{sizeof bytes});
            }
            ASSERT_EQ(pipe.try_deliver(numbered_frame()).status, Attempt::written);
            EXPECT_EQ(read(reader, bytes, sizeof bytes), ssize_t{sizeof bytes});
            EXPECT_EQ(bytes[18], 18);
        }
        if (c.then != Then::lets_go) close(reader);
    }
}

// A frame that went into an opening the reader had already read from (the
// next writer came before ambxd's close) outlives that close while its end
// is held, and the reader's next opening reads it, once.
TEST(FramePipeDeliveryTest, AFrameTheReaderLetGoUnreadReachesItsNextOpening)
{
    ASSERT_EQ(ambx::frames::install_interruption().status, true);
    ambx::test::TempFifo fifo;
    FramePipe pipe(fifo.path().c_str(), 10 * ambx::frames::nanoseconds_per_second);
    const int old_opening = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(old_opening, 0);
    Delivery delivered = Delivery::failed;
    std::thread writer([&] { delivered = pipe.deliver(numbered_frame()).status; });
    pollfd arrived{old_opening, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 10'000), 1) << "the frame never came";
    close(old_opening);

    const int next_opening = open(fifo.path().c_str(), O_RDONLY);
    ASSERT_GE(next_opening, 0);
    uint8_t bytes[ambx::protocol::frame_size];
    EXPECT_EQ(read(next_opening, bytes, sizeof bytes), ssize_t{sizeof bytes});
    EXPECT_EQ(bytes[18], 18);
    close(next_opening);
    writer.join();
    EXPECT_EQ(delivered, Delivery::written);
    EXPECT_EQ(pipe.frames_written(), 1u);
    const int after = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(after, 0);
    EXPECT_LE(read(after, bytes, sizeof bytes), 0) << "the frame came twice";
    close(after);
}

TEST(FramePipeAttemptTest, SaysWhatIsWrongWithThePath)
{
    ambx::test::TempFifo fifo;
    const std::string missing = fifo.folder() + "/none";
    const auto absent = FramePipe(missing.c_str(), 0).try_deliver({});
    EXPECT_EQ(absent.status, Attempt::missing);
    EXPECT_EQ(absent.messages, std::vector<std::string>{missing +
                                                        " does not exist; create the pipe "
                                                        "with: mkfifo " +
                                                        missing});

    const std::string file = fifo.folder() + "/file";
    std::ofstream(file) << "not a pipe";
    const auto plain_file = FramePipe(file.c_str(), 0).try_deliver({});
    EXPECT_EQ(plain_file.status, Attempt::not_a_pipe);
    EXPECT_EQ(plain_file.messages, std::vector<std::string>{file + " is not a named pipe (FIFO)"});
    std::ifstream check(file);
    std::string content;
    std::getline(check, content);
    EXPECT_EQ(content, "not a pipe") << "a file is never written";
    unlink(file.c_str());
}

// The wait for a reader is ended by install_interruption()'s wake-up timer.
// A forked child has no timers, whatever this process set up, so the death
// test's child runs as a program that never called it. Its alarm, left at the
// default action, ends the child should the open wait after all.
TEST(FramePipeDeathTest, DeliveryWithoutTheWakeUpTimerFailsInsteadOfWaitingForAReader)
{
    ambx::test::TempFifo fifo;
    EXPECT_EXIT(
        {
            signal(SIGALRM, SIG_DFL);
            alarm(20);
            FramePipe pipe(fifo.path().c_str(), 3'600'000'000'000);
            const auto delivery = pipe.deliver(numbered_frame());
            for (const std::string &message : delivery.messages) fputs(message.c_str(), stderr);
            _exit(delivery.status == Delivery::failed ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "cannot wait for a reader of .*: install_interruption\\(\\) never ran");
}

} // namespace
