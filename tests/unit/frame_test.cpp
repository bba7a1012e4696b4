/*
 * Checks dim_blue() and decode_frame(), which turn the raw bytes of a frame into three packed
 * colours with red in the highest byte.
 */
#include "daemon/frame.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameTest, DimmingEqualsTheTruncatedDoubleProductForEveryByte)
{
    // The cast truncates towards zero: 255 gives 216.75 and so 216, and 1 gives 0.85 and so 0.
    for (int b = 0; b < 256; ++b) {
        const int by_double = static_cast<int>(b + b * (-0.15));
        EXPECT_EQ(dim_blue(static_cast<uint8_t>(b)), by_double) << b;
    }
}

TEST(FrameTest, DimmingExamples)
{
    const std::pair<uint8_t, uint8_t> cases[] = {{255, 216}, {200, 170}, {128, 108}, {100, 85},
                                                 {20, 17},   {6, 5},     {1, 0},     {0, 0}};
    for (const auto &[blue, dimmed] : cases) EXPECT_EQ(dim_blue(blue), dimmed) << int{blue};
}

TEST(FrameTest, DecodesTripletsOneToThreeAndDimsOnlyTheFirstTwo)
{
    const uint8_t frame[frame_size] = {0xDE, 0xAD, 0xBE, 0xEF, // header
                                       0x11, 0x22, 0x33,       // triplet 0
                                       0xFF, 0xFF, 0xFF,       // triplet 1
                                       0x01, 0x02, 0x64,       // triplet 2
                                       0xFF, 0xFF, 0xFF,       // triplet 3
                                       0x44, 0x55, 0x66};      // triplet 4
    // Blue 0xFF is 255 and dims to 216, or 0xD8; 0x64 is 100 and dims to 85, or 0x55. The third
    // colour keeps its 0xFF.
    const FrameColours colours = decode_frame(frame);
    EXPECT_EQ(colours.c1, 0xFFFFD8u);
    EXPECT_EQ(colours.c2, 0x010255u);
    EXPECT_EQ(colours.c3, 0xFFFFFFu);
}

TEST(FrameTest, HeaderAndOuterTripletsChangeNothing)
{
    uint8_t plain[frame_size] = {};
    uint8_t noisy[frame_size] = {};
    // These are the header, triplet 0 and triplet 4. Bytes 7 to 15, which hold the decoded
    // triplets, stay zero in both frames.
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 16u, 17u, 18u}) noisy[i] = 0xA5;
    const FrameColours a = decode_frame(plain);
    const FrameColours b = decode_frame(noisy);
    EXPECT_EQ(a.c1, b.c1);
    EXPECT_EQ(a.c2, b.c2);
    EXPECT_EQ(a.c3, b.c3);
}

} // namespace
