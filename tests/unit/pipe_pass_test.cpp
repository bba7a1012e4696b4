// One pass of the pipe loop after its read: what reaches the controller in
// direct mode, and what is handed to the fader in fader mode; and the pace of
// the loop whatever sits at its path.
#include "driver/ambx.h"
#include "handoff/handoff.h"
#include "daemon/pipe_loop.h"
#include "daemon/settings.h"
#include "tests/support/colour_report.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/open_controller.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace ambx {
namespace {

class PipePassTest : public test::OpenController {
  protected:
    void SetUp() override
    {
        OpenController::SetUp();
        active_controller = 0;
        fader_switch = false;
    }
    void TearDown() override
    {
        fader_switch = false;
        OpenController::TearDown();
    }

    // The pass after a read that delivered `received` bytes of `bytes`.
    static void take(const test::FrameBytes &bytes, ssize_t received)
    {
        uint8_t frame[frame_size];
        std::copy(bytes.begin(), bytes.end(), frame);
        take_frame(frame, received);
    }
};

TEST_F(PipePassTest, DirectModeSendsFiveReportsInAddressOrder)
{
    test::FrameBytes frame = test::frame_bytes({0x0A0B0C, 0x102064, 0x3040C8, 0x506070, 0x0D0E0F});
    take(frame, frame_size);

    ASSERT_EQ(controller.writes().size(), 5u) << "colour reports only";
    const uint32_t c1 = 0x102055, c2 = 0x3040AA, c3 = 0x506070;
    const std::vector<test::LightColour> expected{{0, c1}, {1, c2}, {2, c1}, {3, c3}, {4, c2}};
    EXPECT_EQ(test::lights_told(test::colour_reports(controller.writes())), expected);
}

TEST_F(PipePassTest, FaderModeStoresFiveSlotsAndAdvancesTheGeneration)
{
    fader_switch = true;
    const uint32_t generation = fader_generation;
    test::FrameBytes frame = test::frame_bytes({0, 0x0000FF, 0x00FF00, 0xFF0000, 0});
    take(frame, frame_size);

    EXPECT_EQ(fader_generation, generation + 1);
    const uint32_t c1 = 0x0000D8, c2 = 0x00FF00, c3 = 0xFF0000;
    const uint32_t expected[target_slot_count] = {c1, c2, c1, c3, c2};
    for (int slot = 0; slot < target_slot_count; ++slot)
        EXPECT_EQ(fader_targets[slot], expected[slot]) << "slot " << slot;
    EXPECT_TRUE(controller.events().empty());
}

TEST_F(PipePassTest, ShortOrFailedReadsDecodeNothing)
{
    test::FrameBytes frame = test::frame_bytes({1, 2, 3, 4, 5});
    for (bool fader : {false, true}) {
        fader_switch = fader;
        const uint32_t generation = fader_generation;
        for (ssize_t received : {ssize_t{-1}, ssize_t{0}, ssize_t{1}, ssize_t{18}})
            take(frame, received);
        EXPECT_EQ(fader_generation, generation);
    }
    EXPECT_TRUE(controller.events().empty());
}

// The loop on a path of its own. The pause only counts; after the third it
// takes the path away, so the next open fails and the loop returns. Should
// the loop never pause, a watchdog takes the path away instead.
class PipeLoopPace : public PipePassTest {
  protected:
    void SetUp() override
    {
        PipePassTest::SetUp();
        char folder[] = "/tmp/ambx-pace-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path = folder_ + "/pipe";
        pauses = 0;
        remove_after_pauses = 3;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder_);
        PipePassTest::TearDown();
    }

    void run_loop_until_the_path_goes()
    {
        std::atomic<bool> returned{false};
        std::thread watchdog([&] {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{5};
            while (!returned && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds{10});
            if (!returned) remove_path();
        });
        run_pipe_loop_on(path.c_str(), count_pause);
        returned = true;
        watchdog.join();
    }

    static void count_pause()
    {
        if (++pauses == remove_after_pauses) remove_path();
    }
    // A loop waiting in the open of a FIFO only notices once a writer came:
    // one comes and goes with the path.
    static void remove_path()
    {
        const int writer = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        std::filesystem::remove(path);
        if (writer >= 0) close(writer);
    }

    static inline std::string path;
    static inline std::atomic<int> pauses;
    static inline int remove_after_pauses;

  private:
    std::string folder_;
};

TEST_F(PipeLoopPace, AnythingButAFifoPausesAfterEveryPass)
{
    const test::FrameBytes frame = test::frame_bytes({0x010203, 0x405060, 0, 0, 0});
    struct Case {
        const char *name;
        std::function<void()> make;
        size_t reports; // over the three passes
    };
    const Case cases[] = {
        {"a directory", [] { std::filesystem::create_directory(path); }, 0},
        {"an empty regular file", [] { std::ofstream{path}; }, 0},
        {"a regular file holding a frame",
         [&] {
             std::ofstream{path, std::ios::binary}.write(
                 reinterpret_cast<const char *>(frame.data()), frame.size());
         },
         15},
        {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", path); }, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller.clear_events();
        pauses = 0;
        c.make();
        run_loop_until_the_path_goes();
        EXPECT_EQ(pauses, 3);
        EXPECT_EQ(controller.writes().size(), c.reports);
    }
}

// Three frames waiting in the FIFO take three passes without a pause; the
// writer's close then makes an opening that gives nothing, which pauses.
TEST_F(PipeLoopPace, FifoFramesFollowTheWriterAndAnEmptyOpeningPauses)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    uint8_t frames[3 * frame_size] = {};
    for (size_t i = 0; i < 3; ++i) frames[i * frame_size + 7] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(write(writer, frames, sizeof frames), ssize_t(sizeof frames));
    remove_after_pauses = 1;
    std::thread loop([&] { run_loop_until_the_path_goes(); });
    ASSERT_TRUE(controller.wait_until(
        [](const std::vector<UsbEvent> &events) { return events.size() >= 15; },
        std::chrono::seconds{10}));
    EXPECT_EQ(pauses, 0);
    close(writer);
    loop.join();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(controller.writes().size(), 15u);
}

} // namespace
} // namespace ambx
