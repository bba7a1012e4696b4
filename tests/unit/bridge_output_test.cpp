// The bridge's end of the pipe while ambxd is away: what it was given to
// show must not be taken as shown.
#include "tools/ambx-bridge/output.h"

#include "frames/clock.h"
#include "protocol/pipe_protocol.h"
#include "tests/support/temp_fifo.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using ambx::protocol::Colours;

// A change that found no reader reaches the first reader that opens, at the
// next retry rather than the next keep-alive, and even when the sender has
// stopped before the reader came.
TEST(BridgeOutputTest, AChangeWithNoReaderReachesTheFirstReaderThatOpens)
{
    for (const bool sender_stops : {false, true}) {
        SCOPED_TRACE(sender_stops ? "the sender stops first" : "the sender goes on");
        ambx::test::TempFifo fifo;
        ambx::bridge::Output output(fifo.path().c_str(), {});
        Colours red{};
        red[2] = {255, 0, 0};
        const int64_t start_ns = ambx::frames::monotonic_ns();
        output.show(red);
        output.write_if_due(start_ns); // nobody reads yet
        EXPECT_EQ(output.frames_written(), 0u);
        if (sender_stops) output.stop_showing();

        const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int64_t due_ns = output.due_ns();
        ASSERT_LT(due_ns, start_ns + ambx::frames::OutputPacing::keep_alive_ns)
            << "the change waits for the keep-alive, or is lost";
        output.write_if_due(std::max(due_ns, ambx::frames::monotonic_ns()));
        ambx::protocol::Frame frame;
        EXPECT_EQ(read(reader, frame.bytes, sizeof frame.bytes),
                  static_cast<ssize_t>(sizeof frame.bytes));
        EXPECT_EQ(frame.triplet(2), red[2]);
        close(reader);
    }
}

// The colour stage's minimum level lifts black that a sender shows, but an
// off (Home Assistant's, the page's) is dark whatever the stage says.
TEST(BridgeOutputTest, AnOffIsDarkPastTheMinimumLevel)
{
    struct Case {
        const char *name;
        bool dark;
        uint8_t level;
    };
    for (const Case &c : {Case{"black from a sender", false, 8}, Case{"an off", true, 0}}) {
        SCOPED_TRACE(c.name);
        ambx::test::TempFifo fifo;
        ambx::frames::Calibration calibration;
        calibration.minimum_level = 8;
        ambx::bridge::Output output(fifo.path().c_str(), calibration);
        const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        if (c.dark)
            output.show_dark();
        else
            output.show(Colours{});
        output.write_if_due(std::max(output.due_ns(), ambx::frames::monotonic_ns()));
        ambx::protocol::Frame frame;
        ASSERT_EQ(read(reader, frame.bytes, sizeof frame.bytes),
                  static_cast<ssize_t>(sizeof frame.bytes));
        for (int t = 0; t < ambx::protocol::triplet_count; ++t)
            EXPECT_EQ(frame.triplet(t).red, c.level) << "triplet " << t;
        close(reader);
    }
}

// A sender that changes its colours while a frame is in flight and then
// stops (a client that sends two lines and hangs up): its last colours still
// go out once the frame before them is through.
TEST(BridgeOutputTest, ColoursSetWhileAFrameIsInFlightGoOutAfterTheSenderStops)
{
    ambx::test::TempFifo fifo;
    ambx::bridge::Output output(fifo.path().c_str(), {});
    const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Colours red{}, blue{};
    red[1] = {255, 0, 0};
    blue[3] = {0, 0, 255};
    output.show(red);
    output.write_if_due(ambx::frames::monotonic_ns());
    output.show(blue);
    output.stop_showing();
    ambx::protocol::Frame frame;
    ASSERT_EQ(read(reader, frame.bytes, sizeof frame.bytes), ssize_t{sizeof frame.bytes});
    EXPECT_EQ(frame.triplet(1), red[1]);
    close(reader);

    const int next = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(next, 0);
    for (int round = 0; round < 3 && output.due_ns() != ambx::frames::never; ++round)
        output.write_if_due(std::max(output.due_ns(), ambx::frames::monotonic_ns()));
    ASSERT_EQ(read(next, frame.bytes, sizeof frame.bytes), ssize_t{sizeof frame.bytes});
    EXPECT_EQ(frame.triplet(3), blue[3]);
    close(next);
}

} // namespace
