#include "frames/frame_pipe.h"

#include "tests/support/temp_fifo.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using ambx::frames::Attempt;
using ambx::frames::Delivery;
using ambx::frames::FramePipe;

constexpr int64_t no_pause = 0;

ambx::protocol::Frame numbered_frame()
{
    ambx::protocol::Frame frame;
    for (size_t i = 0; i < ambx::protocol::frame_size; ++i) frame.bytes[i] = static_cast<uint8_t>(i);
    return frame;
}

TEST(FramePipeAttemptTest, WritesOnlyWhileAReaderHasThePipeOpen)
{
    ambx::test::TempFifo fifo;
    FramePipe pipe("test", fifo.path().c_str(), 0, no_pause);
    EXPECT_EQ(pipe.try_deliver(numbered_frame()), Attempt::no_reader);

    const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(pipe.try_deliver(numbered_frame()), Attempt::written);
    uint8_t bytes[ambx::protocol::frame_size + 1];
    EXPECT_EQ(read(reader, bytes, sizeof bytes), static_cast<ssize_t>(ambx::protocol::frame_size));
    EXPECT_EQ(bytes[18], 18);
    close(reader);
    EXPECT_EQ(pipe.frames_written(), 1u);
}

TEST(FramePipeAttemptTest, KeepsAwayForThePauseAfterAWrite)
{
    ambx::test::TempFifo fifo;
    FramePipe pipe("test", fifo.path().c_str(), 0, 3'600'000'000'000);
    const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(pipe.try_deliver(numbered_frame()), Attempt::written);
    EXPECT_EQ(pipe.try_deliver(numbered_frame()), Attempt::no_reader);
    EXPECT_GT(pipe.ready_ns(), 0);
    close(reader);
}

TEST(FramePipeAttemptTest, SaysWhatIsWrongWithThePath)
{
    ambx::test::TempFifo fifo;
    const std::string missing = fifo.folder() + "/none";
    EXPECT_EQ(FramePipe("test", missing.c_str(), 0, no_pause).try_deliver({}), Attempt::missing);

    const std::string file = fifo.folder() + "/file";
    std::ofstream(file) << "not a pipe";
    EXPECT_EQ(FramePipe("test", file.c_str(), 0, no_pause).try_deliver({}), Attempt::not_a_pipe);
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
            FramePipe pipe("test", fifo.path().c_str(), 3'600'000'000'000, no_pause);
            _exit(pipe.deliver(numbered_frame()) == Delivery::failed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "test: cannot wait for a reader of .*install_interruption");
}

} // namespace
