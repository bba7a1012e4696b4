// The demo animation as people see it: no jumps between frames, and every
// light goes round the whole colour wheel.
#include "tools/ambx-frame/demo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace ambx::frame {
namespace {

using namespace protocol;

constexpr int64_t frame_ms = 40;         // the default 25 frames per second
constexpr int64_t two_turns_ms = 24'000; // crosses every wrap of the wheel and the wave
constexpr int largest_step = 12;         // about 5% of full scale: a fade, not a flash

TEST(DemoAnimation, ChangesEveryChannelInSmallSteps)
{
    Frame before = demo_frame(0);
    for (int64_t ms = frame_ms; ms <= two_turns_ms; ms += frame_ms) {
        const Frame now = demo_frame(ms);
        for (size_t i = 0; i < frame_size; ++i)
            ASSERT_LE(std::abs(now.bytes[i] - before.bytes[i]), largest_step)
                << "byte " << i << " at " << ms << " ms";
        before = now;
    }
}

TEST(DemoAnimation, EveryTripletGoesRoundTheWheel)
{
    for (int t = 0; t < triplet_count; ++t) {
        uint8_t lowest[3] = {255, 255, 255};
        uint8_t highest[3] = {0, 0, 0};
        for (int64_t ms = 0; ms < two_turns_ms; ms += frame_ms) {
            const Rgb c = demo_frame(ms).triplet(t);
            const uint8_t channels[3] = {c.red, c.green, c.blue};
            for (int k = 0; k < 3; ++k) {
                lowest[k] = std::min(lowest[k], channels[k]);
                highest[k] = std::max(highest[k], channels[k]);
            }
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(lowest[k], 0) << "triplet " << t << " channel " << k;
            EXPECT_GE(highest[k], 200) << "triplet " << t << " channel " << k;
        }
    }
}

} // namespace
} // namespace ambx::frame
