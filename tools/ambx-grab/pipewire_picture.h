// From a PipeWire video buffer to a picture the analyser reads in place. The
// producer says the layout once (the negotiated format) and then hands over
// buffers whose chunks say where the pixels lie; nothing it says is trusted
// before it is checked against the memory that was mapped.
#pragma once

#include "tools/ambx-grab/picture.h"

#include <cstdint>
#include <optional>
#include <span>

namespace ambx::grab {

// The formats offered to producers, as SPA video format ids, best first:
// 32-bit pixels are the desktop's own, 24-bit ones cost a third less to copy.
std::span<const uint32_t> offered_video_formats();

// How an offered format lays out a pixel; nullopt for one never offered.
std::optional<PixelFormat> pixel_format_of(uint32_t spa_video_format);

// What the stream agreed on.
struct VideoLayout {
    PixelFormat format;
    int width = 0;
    int height = 0;
};

// The layout from a negotiated format, size and all; nullopt when either is
// not one that ambx-grab offered.
std::optional<VideoLayout> video_layout(uint32_t spa_video_format, int width, int height);

// One plane of a buffer as the stream mapped it, with its chunk.
struct BufferPlane {
    const uint8_t *data = nullptr; // the mapping; nullptr when none was made
    uint32_t maxsize = 0;          // bytes mapped from data on
    bool shared_memory = false;    // MemFd or MemPtr, the only kinds asked for
    uint32_t offset = 0;           // chunk: where the pixels start
    uint32_t size = 0;             // chunk: bytes of pixels
    int32_t stride = 0;            // chunk: bytes between lines; 0 for packed lines
    bool corrupted = false;        // chunk: the producer's own warning
};

// The picture that the plane holds in that layout, or nullopt for a plane
// that holds none: empty, flagged, not shared memory, or shorter than its
// lines need.
std::optional<Picture> picture_in_plane(const VideoLayout &layout, const BufferPlane &plane);

} // namespace ambx::grab
