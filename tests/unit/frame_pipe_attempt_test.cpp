/*
 * Runs FramePipe against a real FIFO in a temporary folder, with the test itself opening the
 * reading end. The first tests make single attempts with try_deliver() and check the status and
 * the messages for the user; the last calls deliver(), which may wait, in a child process.
 */
#include "frames/frame_pipe.h"

#include "tests/support/temp_fifo.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ambx::frames::Attempt;
using ambx::frames::Delivery;
using ambx::frames::FramePipe;

// Lets an attempt follow a write at once; the pause test passes an hour instead.
constexpr int64_t no_pause = 0;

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
    FramePipe pipe(fifo.path().c_str(), 0, no_pause);
    const auto unread = pipe.try_deliver(numbered_frame());
    EXPECT_EQ(unread.status, Attempt::no_reader);
    EXPECT_EQ(unread.messages, std::vector<std::string>{"no reader has " + fifo.path() +
                                                        " open; is ambxd running?"});

    // Without O_NONBLOCK this open would wait for a writer, and the writer is this same thread, so
    // the test would hang.
    const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(pipe.try_deliver(numbered_frame()).status, Attempt::written);
    // One byte larger than a frame, so that surplus output would show in the count read.
    uint8_t bytes[ambx::protocol::frame_size + 1];
    EXPECT_EQ(read(reader, bytes, sizeof bytes), static_cast<ssize_t>(ambx::protocol::frame_size));
    EXPECT_EQ(bytes[18], 18);
    close(reader);
    EXPECT_EQ(pipe.frames_written(), 1u);
}

TEST(FramePipeAttemptTest, KeepsAwayForThePauseAfterAWrite)
{
    ambx::test::TempFifo fifo;
    // The pause is one hour in nanoseconds, so the second attempt surely falls within it. That
    // attempt reports no_reader although the reader is still open: callers cannot tell a pause
    // from an absent reader by the status alone.
    FramePipe pipe(fifo.path().c_str(), 0, 3'600'000'000'000);
    const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(pipe.try_deliver(numbered_frame()).status, Attempt::written);
    EXPECT_EQ(pipe.try_deliver(numbered_frame()).status, Attempt::no_reader);
    EXPECT_GT(pipe.ready_ns(), 0);
    close(reader);
}

TEST(FramePipeAttemptTest, SaysWhatIsWrongWithThePath)
{
    ambx::test::TempFifo fifo;
    const std::string missing = fifo.folder() + "/none";
    const auto absent = FramePipe(missing.c_str(), 0, no_pause).try_deliver({});
    EXPECT_EQ(absent.status, Attempt::missing);
    EXPECT_EQ(absent.messages, std::vector<std::string>{missing +
                                                        " does not exist; create the pipe "
                                                        "with: mkfifo " +
                                                        missing});

    const std::string file = fifo.folder() + "/file";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the attempt and can be compared afterwards.
    std::ofstream(file) << "not a pipe";
    const auto plain_file = FramePipe(file.c_str(), 0, no_pause).try_deliver({});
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
    // EXPECT_EXIT matches its pattern against the child's stderr, hence the fputs of the messages.
    // Exit code 0 means deliver() reported failure; a child ended by the alarm after 20 seconds
    // dies of a signal and does not match.
    EXPECT_EXIT(
        {
            signal(SIGALRM, SIG_DFL);
            alarm(20);
            FramePipe pipe(fifo.path().c_str(), 3'600'000'000'000, no_pause);
            const auto delivery = pipe.deliver(numbered_frame());
            for (const std::string &message : delivery.messages) fputs(message.c_str(), stderr);
            _exit(delivery.status == Delivery::failed ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "cannot wait for a reader of .*: install_interruption\\(\\) never ran");
}

} // namespace
