#include "tools/ambx-grab/pipewire_picture.h"
#include "tools/ambx-grab/picture_limit.h"

#include <spa/param/video/raw.h>

#include <array>

namespace ambx::grab {
namespace {

struct Offered {
    uint32_t spa_format;
    PixelFormat format;
};

// SPA names bytes in memory order; PixelFormat reads a pixel as a
// little-endian word, so the first byte sits at shift 0. The padding and
// alpha bytes are never read.
constexpr PixelFormat red_first4{4, {0, 8}, {8, 8}, {16, 8}};
constexpr PixelFormat blue_first4{4, {16, 8}, {8, 8}, {0, 8}};
constexpr PixelFormat pad_then_red{4, {8, 8}, {16, 8}, {24, 8}};
constexpr PixelFormat pad_then_blue{4, {24, 8}, {16, 8}, {8, 8}};

constexpr Offered offered[] = {
    {SPA_VIDEO_FORMAT_BGRx, blue_first4},
    {SPA_VIDEO_FORMAT_RGBx, red_first4},
    {SPA_VIDEO_FORMAT_xRGB, pad_then_red},
    {SPA_VIDEO_FORMAT_xBGR, pad_then_blue},
    {SPA_VIDEO_FORMAT_BGRA, blue_first4},
    {SPA_VIDEO_FORMAT_RGBA, red_first4},
    {SPA_VIDEO_FORMAT_ARGB, pad_then_red},
    {SPA_VIDEO_FORMAT_ABGR, pad_then_blue},
    {SPA_VIDEO_FORMAT_RGB, {3, {0, 8}, {8, 8}, {16, 8}}},
    {SPA_VIDEO_FORMAT_BGR, {3, {16, 8}, {8, 8}, {0, 8}}},
};

constexpr size_t offered_count = sizeof offered / sizeof offered[0];

constexpr std::array<uint32_t, offered_count> offered_ids = [] {
    std::array<uint32_t, offered_count> ids{};
    for (size_t i = 0; i < offered_count; ++i) ids[i] = offered[i].spa_format;
    return ids;
}();

} // namespace

std::span<const uint32_t> offered_video_formats() { return offered_ids; }

std::optional<PixelFormat> pixel_format_of(uint32_t spa_video_format)
{
    for (const Offered &o : offered)
        if (o.spa_format == spa_video_format) return o.format;
    return std::nullopt;
}

std::optional<VideoLayout> video_layout(uint32_t spa_video_format, int width, int height)
{
    const std::optional<PixelFormat> format = pixel_format_of(spa_video_format);
    // Larger sides are no screen or camera, only a broken producer: refused
    // before anything is sized from them.
    if (!format || width < 1 || height < 1 || width > largest_picture_side ||
        height > largest_picture_side)
        return std::nullopt;
    return VideoLayout{*format, width, height};
}

std::optional<Picture> picture_in_plane(const VideoLayout &layout, const BufferPlane &plane)
{
    if (plane.data == nullptr || !plane.shared_memory || plane.corrupted || plane.size == 0 ||
        plane.stride < 0 || layout.width < 1 || layout.height < 1)
        return std::nullopt;
    const uint64_t line = uint64_t(layout.width) * layout.format.bytes_per_pixel;
    // Lines without a stride are padded to 4 bytes, as GStreamer and SPA lay
    // them out by default and as ambx-grab asks for.
    const uint64_t stride = plane.stride == 0 ? (line + 3) / 4 * 4 : uint64_t(plane.stride);
    if (stride < line) return std::nullopt;
    // The last line needs only its pixels, not the padding after them.
    const uint64_t needed = stride * uint64_t(layout.height - 1) + line;
    if (needed > plane.size || uint64_t(plane.offset) + needed > plane.maxsize) return std::nullopt;
    return Picture{plane.data + plane.offset, layout.width, layout.height, size_t(stride),
                   layout.format};
}

} // namespace ambx::grab
