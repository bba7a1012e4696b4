// One pass of the pipe loop after its read: what reaches the controller in
// direct mode, and what is handed to the fader in fader mode.
#include "driver/ambx.h"
#include "daemon/handoff.h"
#include "daemon/pipe_loop.h"
#include "daemon/settings.h"
#include "tests/support/open_controller.h"

#include <gtest/gtest.h>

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

    // Triplets 0..4 as (r, g, b); the header is left zero.
    static void fill(uint8_t (&frame)[frame_size], const std::array<uint32_t, 5> &triplets)
    {
        for (size_t t = 0; t < 5; ++t) {
            frame[4 + 3 * t] = static_cast<uint8_t>(triplets[t] >> 16);
            frame[5 + 3 * t] = static_cast<uint8_t>(triplets[t] >> 8);
            frame[6 + 3 * t] = static_cast<uint8_t>(triplets[t]);
        }
    }
};

TEST_F(PipePassTest, DirectModeSendsFiveReportsInAddressOrder)
{
    uint8_t frame[frame_size] = {};
    fill(frame, {0x0A0B0C, 0x102064, 0x3040C8, 0x506070, 0x0D0E0F});
    take_frame(frame, frame_size);

    const std::vector<UsbEvent> writes = controller.writes();
    ASSERT_EQ(writes.size(), 5u);
    const uint32_t c1 = 0x102055, c2 = 0x3040AA, c3 = 0x506070;
    const uint32_t expected[] = {c1, c2, c1, c3, c2};
    for (size_t address = 0; address < 5; ++address) {
        const Bytes &report = writes[address].bytes;
        ASSERT_EQ(report.size(), 6u);
        EXPECT_EQ(report[1], address << 4 | 0x0B);
        EXPECT_EQ(uint32_t{report[3]} << 16 | uint32_t{report[4]} << 8 | report[5],
                  expected[address])
            << "address " << address;
    }
}

TEST_F(PipePassTest, FaderModeStoresFiveSlotsAndAdvancesTheGeneration)
{
    fader_switch = true;
    const uint32_t generation = fader_generation;
    uint8_t frame[frame_size] = {};
    fill(frame, {0, 0x0000FF, 0x00FF00, 0xFF0000, 0});
    take_frame(frame, frame_size);

    EXPECT_EQ(fader_generation, generation + 1);
    const uint32_t c1 = 0x0000D8, c2 = 0x00FF00, c3 = 0xFF0000;
    const uint32_t expected[target_slot_count] = {c1, c2, c1, c3, c2};
    for (int slot = 0; slot < target_slot_count; ++slot)
        EXPECT_EQ(fader_targets[slot], expected[slot]) << "slot " << slot;
    EXPECT_TRUE(controller.events().empty());
}

TEST_F(PipePassTest, ShortOrFailedReadsDecodeNothing)
{
    uint8_t frame[frame_size] = {};
    fill(frame, {1, 2, 3, 4, 5});
    for (bool fader : {false, true}) {
        fader_switch = fader;
        const uint32_t generation = fader_generation;
        for (ssize_t received : {ssize_t{-1}, ssize_t{0}, ssize_t{1}, ssize_t{18}})
            take_frame(frame, received);
        EXPECT_EQ(fader_generation, generation);
    }
    EXPECT_TRUE(controller.events().empty());
}

} // namespace
} // namespace ambx
