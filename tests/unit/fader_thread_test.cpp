// The fader thread seen through the controller model, with the test thread
// handing frames over the way the pipe loop does.
#include "driver/ambx.h"
#include "fader/fader.h"
#include "handoff/handoff.h"
#include "daemon/pipe_loop.h"
#include "daemon/settings.h"
#include "tests/support/colour_report.h"
#include "tests/support/fader_ticks.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/threads_cannot_be_created.h"
#include "testing/usb_double/usb_double.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using Targets = std::array<uint32_t, target_slot_count>;

// The light address each target slot drives.
constexpr int slot_address[target_slot_count] = {0, 2, 3, 4, 1};
constexpr auto bound = 10s;

std::vector<uint32_t> colours_sent_to(int address, const std::vector<test::ColourReport> &reports)
{
    std::vector<uint32_t> colours;
    for (const test::ColourReport &report : reports)
        if (report.address == address) colours.push_back(report.colour);
    return colours;
}

uint8_t channel(uint32_t colour, int index)
{
    return static_cast<uint8_t>(colour >> (16 - 8 * index));
}

// How often a channel turns between rising and falling along the colours.
int turns(const std::vector<uint32_t> &colours, int index)
{
    int turns = 0;
    int direction = 0;
    for (size_t i = 1; i < colours.size(); ++i) {
        const int step = channel(colours[i], index) - channel(colours[i - 1], index);
        const int now = (step > 0) - (step < 0);
        if (now != 0 && direction != 0 && now != direction) ++turns;
        if (now != 0) direction = now;
    }
    return turns;
}

// The lights as the reports among `events` leave them, from all off.
std::array<uint32_t, 16> lights_after(const std::vector<UsbEvent> &events)
{
    std::array<uint32_t, 16> lights{};
    for (const test::ColourReport &report : test::colour_reports(events))
        lights[report.address] = report.colour;
    return lights;
}

bool lights_show(const std::array<uint32_t, 16> &lights, const Targets &targets)
{
    for (int slot = 0; slot < target_slot_count; ++slot)
        if (lights[slot_address[slot]] != targets[slot]) return false;
    return true;
}

bool earlier(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void hand_over(HandoffTurn &turn, const Targets &targets)
{
    uint32_t by_slot[target_slot_count];
    std::copy(targets.begin(), targets.end(), by_slot);
    turn.hand_over(by_slot);
}

class FaderThread : public testing::Test {
  protected:
    void SetUp() override
    {
        usb_double::plug({{&controller}});
        {
            test::StdoutCapture quiet;
            ambx_init();
            ASSERT_EQ(ambx_open(0), AMBX_OK);
        }
        controller.clear_events();
        handoff_init();
        pthread_mutex_lock(&fader_lock);
        fader_deadline = {};
        std::fill(std::begin(fader_targets), std::end(fader_targets), 0);
        pthread_mutex_unlock(&fader_lock);
    }

    void TearDown() override
    {
        stop_fader();
        fader_switch = false;
        ambx_close(0);
        usb_double::plug({});
    }

    void start()
    {
        test::StdoutCapture output;
        ASSERT_EQ(start_fader({0, speed, false}), 0);
        EXPECT_EQ(output.take(), "Fader-Thread gestartet!\n");
    }

    // The pipe loop's turn of a hand-off.
    static void hand_off(const Targets &targets)
    {
        HandoffTurn turn;
        hand_over(turn, targets);
    }

    // A hand-off in a tick that no earlier hand-off or wait has seen end: one
    // frame per tick, as from a source that keeps pace with the fader.
    void hand_off_in_next_tick(const Targets &targets)
    {
        wait_for_a_new_tick();
        hand_off(targets);
    }

    void let_ticks_end(int count)
    {
        for (int i = 0; i < count; ++i) {
            wait_for_a_new_tick();
            HandoffTurn waits_for_its_end;
        }
    }

    bool shows(const Targets &targets) const { return lights_show(controller.lights(), targets); }

    bool wait_until_shown(const Targets &targets)
    {
        return controller.wait_until(
            [&](const std::vector<UsbEvent> &events) {
                return lights_show(lights_after(events), targets);
            },
            bound);
    }

    // Returns once the fader has published a tick deadline that no earlier
    // call saw.
    void wait_for_a_new_tick()
    {
        if (!ticks_.wait_for_a_new_tick(bound))
            ADD_FAILURE() << "the fader thread began no new tick";
    }

    ControllerModel controller;
    int speed = 125;

  private:
    test::TickWatcher ticks_;
};

TEST_F(FaderThread, FirstFrameFadesTheChangedSlotsInSlotOrderOntoTheirTargets)
{
    speed = 500;
    start();
    let_ticks_end(3);
    EXPECT_TRUE(controller.writes().empty()) << "sent before the first frame";

    // Slot 2 stays black, so light address 3 is never sent.
    const Targets targets = {0xC81E64, 0x00FF00, 0x000000, 0x808080, 0x1040F0};
    hand_off(targets);
    ASSERT_TRUE(wait_until_shown(targets));

    const std::vector<test::ColourReport> reports = test::colour_reports(controller.events());
    const int order[] = {0, 2, 4, 1};
    ASSERT_EQ(reports.size() % 4, 0u);
    for (size_t i = 0; i < reports.size(); ++i)
        ASSERT_EQ(reports[i].address, order[i % 4]) << "report " << i;
    for (int slot : {0, 1, 3, 4}) {
        const std::vector<uint32_t> colours = colours_sent_to(slot_address[slot], reports);
        EXPECT_GE(colours.size(), 2u) << "slot " << slot << " jumped instead of fading";
        EXPECT_EQ(colours.back(), targets[slot]) << "slot " << slot;
        for (size_t i = 1; i < colours.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_GT(channel(colours[i], c) + 1, channel(colours[i - 1], c))
                    << "slot " << slot << " channel " << c << " went back";
    }
}

TEST_F(FaderThread, FrameEqualToTheShownColoursSendsNothing)
{
    start();
    const Targets targets = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0};
    hand_off(targets);
    ASSERT_TRUE(wait_until_shown(targets));
    controller.clear_events();
    hand_off(targets);
    let_ticks_end(3);
    EXPECT_TRUE(controller.writes().empty());
}

TEST_F(FaderThread, SeveralHandOffsBetweenTakeOversFadeOnlyToTheLatest)
{
    start();
    const Targets red = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
    const Targets blue = {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF};
    {
        HandoffTurn turn;
        hand_over(turn, red);
        hand_over(turn, blue);
    }
    ASSERT_TRUE(wait_until_shown(blue));
    for (const test::ColourReport &report : test::colour_reports(controller.events()))
        EXPECT_EQ(report.colour & 0xFFFF00, 0u) << "address " << report.address;
}

// A frame during a fade sets out from the colours the lights are passing
// through: each channel turns at most once, where the new frame took over.
TEST_F(FaderThread, FrameDuringAFadeContinuesWithoutAJump)
{
    speed = 500;
    start();
    const Targets first = {0xF0F000, 0xF000F0, 0x00F0F0, 0xF0F0F0, 0xF00000};
    const Targets second = {0x808080, 0x10F010, 0xF01080, 0x000000, 0x80FF80};
    hand_off(first);
    ASSERT_TRUE(controller.wait_until(
        [](const std::vector<UsbEvent> &events) {
            const std::vector<uint32_t> sent = colours_sent_to(0, test::colour_reports(events));
            return !sent.empty() && channel(sent.back(), 0) >= 0x40;
        },
        bound));
    hand_off(second);
    ASSERT_TRUE(wait_until_shown(second));

    const std::vector<test::ColourReport> reports = test::colour_reports(controller.events());
    for (int slot = 0; slot < target_slot_count; ++slot)
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(turns(colours_sent_to(slot_address[slot], reports), c), 1)
                << "slot " << slot << " channel " << c;
}

TEST_F(FaderThread, FadeShorterThanATickJumpsStraightToTheTargets)
{
    speed = 1;
    start();
    const Targets targets = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F};
    hand_off(targets);
    ASSERT_TRUE(wait_until_shown(targets));
    const std::vector<test::LightColour> expected = {
        {0, 0x010203}, {2, 0x040506}, {3, 0x070809}, {4, 0x0A0B0C}, {1, 0x0D0E0F}};
    EXPECT_EQ(test::lights_told(test::colour_reports(controller.events())), expected);
}

// The pipe loop's own pass in fader mode: each colour of the frame reaches
// the lights it drives through the fader.
TEST_F(FaderThread, FrameFromAPipePassFadesOntoItsLights)
{
    fader_switch = true;
    start();
    const test::FrameBytes bytes = test::frame_bytes({0, 0x1020C8, 0x304000, 0x506070, 0});
    uint8_t frame[frame_size];
    std::copy(bytes.begin(), bytes.end(), frame);
    take_frame(frame, frame_size);
    const uint32_t c1 = 0x1020AA, c2 = 0x304000, c3 = 0x506070;
    ASSERT_TRUE(wait_until_shown({c1, c2, c1, c3, c2}));
    const std::array<uint32_t, 16> lights = controller.lights();
    EXPECT_EQ((std::vector<uint32_t>(lights.begin(), lights.begin() + 5)),
              (std::vector<uint32_t>{c1, c2, c2, c1, c3}));
}

// Two frames handed over one after the other: the second turn, taken while
// the fader's next tick runs, waits for that tick's end before it stores.
TEST_F(FaderThread, SecondOfTwoHandOffsWaitsForTheEndOfTheFadersTick)
{
    start();
    hand_off({0x100000, 0x100000, 0x100000, 0x100000, 0x100000});
    wait_for_a_new_tick();
    HandoffTurn second;
    EXPECT_FALSE(earlier(handoff_now(), second.waited_until()))
        << "stored before the end of the tick it waited for";
    hand_over(second, {0x200000, 0x200000, 0x200000, 0x200000, 0x200000});
}

TEST_F(FaderThread, StopSwitchesEveryLightOffInAddressOrder)
{
    start();
    stop_fader();
    const std::vector<test::LightColour> expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    EXPECT_EQ(test::lights_told(test::colour_reports(controller.events())), expected);
}

// A source that hands the same frame over every tick, such as a regular file
// at the pipe's path: the fade must not start over with each one.
TEST_F(FaderThread, SameFrameEveryTickStillReachesTheTargetsExactly)
{
    start();
    const Targets targets = {0xFFFFFF, 0xFF8000, 0x00FF80, 0x8000FF, 0xFFFF00};
    for (int tick = 0; tick < 800 && !shows(targets); ++tick) hand_off_in_next_tick(targets);
    EXPECT_TRUE(shows(targets));
}

// Targets that change a little every tick: every take-over must carry the
// running fade on to its present value before starting the next.
TEST_F(FaderThread, TargetsChangingEveryTickKeepTheLightsMoving)
{
    start();
    for (uint32_t red = 8; red <= 0xFF; red += 8)
        hand_off_in_next_tick({red << 16, red << 16, red << 16, red << 16, red << 16});
    const std::array<uint32_t, 16> lights = controller.lights();
    for (int address = 0; address < target_slot_count; ++address)
        EXPECT_GE(channel(lights[address], 0), 0x80) << "address " << address;
}

std::set<std::string> threads_of_this_process()
{
    std::set<std::string> threads;
    DIR *tasks = opendir("/proc/self/task");
    while (const dirent *entry = readdir(tasks))
        if (entry->d_name[0] != '.') threads.insert(entry->d_name);
    closedir(tasks);
    return threads;
}

uint64_t blocked_signals(const std::string &thread)
{
    std::ifstream status("/proc/self/task/" + thread + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

// The daemon's stop signals, and the alarm that follows one, must reach its
// main thread, never the fader.
TEST_F(FaderThread, ThreadIsBornDeafToTheStopSignals)
{
    // A sanitizer runtime starts its helper thread along with the first
    // thread of the process; let that happen before counting.
    std::thread([] {}).join();
    const std::set<std::string> before = threads_of_this_process();
    start();
    std::vector<std::string> created;
    for (const std::string &thread : threads_of_this_process())
        if (!before.contains(thread)) created.push_back(thread);
    ASSERT_EQ(created.size(), 1u);
    const uint64_t blocked = blocked_signals(created[0]);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM})
        EXPECT_TRUE(blocked >> (signal - 1) & 1) << "signal " << signal;

    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    EXPECT_FALSE(sigismember(&mine, SIGTERM)) << "the starting thread's mask was changed";
}

TEST_F(FaderThread, FailedStartIsReportedAndLeavesNothingToStop)
{
    std::string out;
    std::string err;
    int result = 0;
    {
        test::ThreadsCannotBeCreated no_threads;
        test::StdoutCapture output;
        testing::internal::CaptureStderr();
        result = start_fader({0, speed, false});
        err = testing::internal::GetCapturedStderr();
        out = output.take();
    }
    EXPECT_NE(result, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "Fehler beim Starten des Fader-Threads!\n");
    EXPECT_EQ(err.size(), 39u);
    stop_fader();
    EXPECT_TRUE(controller.events().empty());
}

TEST(FaderTickDeadline, AddsTwelveAndAHalfMillisecondsCarryingIntoTheSeconds)
{
    struct Case {
        timespec now;
        timespec deadline;
    };
    const Case cases[] = {
        {{5, 0}, {5, 12'500'000}},
        {{5, 987'499'999}, {5, 999'999'999}},
        {{5, 987'500'000}, {6, 0}},
        {{5, 999'999'999}, {6, 12'499'999}},
    };
    for (const Case &c : cases) {
        const timespec deadline = fader_tick_deadline(c.now);
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec) << c.now.tv_nsec;
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec) << c.now.tv_nsec;
    }
}

} // namespace
} // namespace ambx
