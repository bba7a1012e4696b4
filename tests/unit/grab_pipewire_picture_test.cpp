// Where a PipeWire buffer's pixels lie, as its chunk says, checked against
// the memory mapped for it: the pictures that fit exactly are taken, one
// byte short or a line too narrow is no picture.
#include "tools/ambx-grab/pipewire_picture.h"

#include <gtest/gtest.h>

#include <spa/param/video/raw.h>

#include <optional>
#include <vector>

namespace ambx::grab {
namespace {

struct PlaneCase {
    const char *name;
    uint32_t format;
    int width, height;
    BufferPlane plane;            // data filled in by the test
    std::optional<size_t> stride; // the picture's, or nullopt for none
};

// googletest finds this through the type's namespace and prints the name instead of the raw bytes.
void PrintTo(const PlaneCase &c, std::ostream *os) { *os << c.name; }

class Planes : public testing::TestWithParam<PlaneCase> {};

TEST_P(Planes, HoldAPictureOnlyWhereItFits)
{
    const PlaneCase &c = GetParam();
    // As large as the mapping is said to be, so plane.data points at real memory of that size.
    std::vector<uint8_t> memory(c.plane.maxsize);
    BufferPlane plane = c.plane;
    plane.data = memory.data();
    const std::optional<VideoLayout> layout = video_layout(c.format, c.width, c.height);
    ASSERT_TRUE(layout);
    const std::optional<Picture> picture = picture_in_plane(*layout, plane);
    // Stops unless both are there or both missing, so the stride below can be read without a check
    // of its own.
    ASSERT_EQ(picture.has_value(), c.stride.has_value());
    if (!picture) return;
    EXPECT_EQ(picture->stride, *c.stride);
    EXPECT_EQ(picture->pixels, memory.data() + plane.offset);
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
}

// Lines of 4 BGRx pixels take 16 bytes, two of them 32. Three RGB pixels take 9 bytes, padded to
// 12, and the last line may go without padding: 12 + 9 = 21 bytes are enough, 20 are not. An
// offset counts against the mapping: 8 + 32 = 40 fits, 9 + 32 does not.
constexpr uint32_t bgrx = SPA_VIDEO_FORMAT_BGRx;
constexpr uint32_t rgb = SPA_VIDEO_FORMAT_RGB;

// BufferPlane: data, maxsize, shared memory, offset, size, stride, corrupted.
const PlaneCase plane_cases[] = {
    {"ExactFit", bgrx, 4, 2, {nullptr, 32, true, 0, 32, 16, false}, 16},
    {"LastLineWithoutItsPadding", rgb, 3, 2, {nullptr, 21, true, 0, 21, 12, false}, 12},
    {"ChunkOneByteShort", rgb, 3, 2, {nullptr, 24, true, 0, 20, 12, false}, std::nullopt},
    {"OffsetPastTheMapping", bgrx, 4, 2, {nullptr, 40, true, 9, 32, 16, false}, std::nullopt},
    {"OffsetWithinTheMapping", bgrx, 4, 2, {nullptr, 40, true, 8, 32, 16, false}, 16},
    {"StrideNarrowerThanALine", bgrx, 4, 2, {nullptr, 32, true, 0, 32, 15, false}, std::nullopt},
    {"NegativeStride", bgrx, 4, 2, {nullptr, 32, true, 0, 32, -16, false}, std::nullopt},
    {"NoStrideMeansLinesPaddedToFour", rgb, 3, 2, {nullptr, 24, true, 0, 24, 0, false}, 12},
    {"EmptyChunk", bgrx, 4, 2, {nullptr, 32, true, 0, 0, 16, false}, std::nullopt},
    {"FlaggedCorrupted", bgrx, 4, 2, {nullptr, 32, true, 0, 32, 16, true}, std::nullopt},
    {"NotSharedMemory", bgrx, 4, 2, {nullptr, 32, false, 0, 32, 16, false}, std::nullopt},
};

// Test names may hold only letters, digits and underscores, hence the names without spaces in the
// table.
INSTANTIATE_TEST_SUITE_P(PipeWire, Planes, testing::ValuesIn(plane_cases),
                         [](const auto &info) { return info.param.name; });

TEST(PipeWireLayouts, OnlyOfferedFormatsAndSaneSidesAreRead)
{
    // Only the sides are judged here, as 8192 x 8192 at 4 bytes is 256 MiB.
    EXPECT_TRUE(video_layout(bgrx, 8192, 8192));
    EXPECT_FALSE(video_layout(bgrx, 8193, 1));
    EXPECT_FALSE(video_layout(bgrx, 1, 0));
    EXPECT_FALSE(video_layout(SPA_VIDEO_FORMAT_I420, 160, 90)) << "planar YUV was never offered";
    // An offered format may be the one chosen, so each must have a way to be read.
    for (const uint32_t format : offered_video_formats())
        EXPECT_TRUE(pixel_format_of(format)) << "offered but not readable: " << format;
}

TEST(PipeWireLayouts, MissingMappingIsNoPicture)
{
    const std::optional<VideoLayout> layout = video_layout(bgrx, 4, 2);
    ASSERT_TRUE(layout);
    // The same numbers as ExactFit, with only the data missing.
    EXPECT_FALSE(picture_in_plane(*layout, {nullptr, 32, true, 0, 32, 16, false}));
}

} // namespace
} // namespace ambx::grab
