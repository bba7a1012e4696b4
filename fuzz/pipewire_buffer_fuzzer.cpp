// Feeds what a PipeWire producer may say to the step from its buffers to a
// picture, and the pictures that step lets through to the analyser: formats
// it was never offered, sizes that change between buffers, chunks whose
// offset, size or stride do not fit the memory mapped for them. Each buffer's
// memory is exactly as long as the buffer says, so a read past it is a fault.
//
// Input: a series of 12-byte records, each a buffer (with, when its first
// bit says so, a new format and size first), then bytes to fill the memory.
#include "tools/ambx-grab/pipewire_picture.h"
#include "tools/ambx-grab/picture_analyser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using ambx::grab::BufferPlane;
using ambx::grab::VideoLayout;

constexpr size_t record_size = 12;

uint32_t small(const uint8_t *p) { return p[0] | uint32_t(p[1]) << 8; }

// Mostly the ids around the offered ones, now and then one far away.
uint32_t format_id(uint8_t choice) { return choice < 240 ? choice % 24 : 0xffff00u | choice; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ambx::grab::PictureAnalyser analyser({});
    std::optional<VideoLayout> layout;
    int64_t now_ns = 0;
    const size_t records = std::min<size_t>(size / record_size, 8);
    const uint8_t *fill = data + records * record_size;
    const size_t fill_size = size - records * record_size;
    for (size_t r = 0; r < records; ++r) {
        const uint8_t *rec = data + r * record_size;
        if (rec[0] & 1)
            layout =
                ambx::grab::video_layout(format_id(rec[1]), (rec[2] & 127) - 1, (rec[3] & 127) - 1);
        // An even maxsize of up to 64 KiB; offsets and sizes past it too.
        std::vector<uint8_t> memory(small(rec + 4));
        for (size_t i = 0; i < memory.size(); ++i)
            memory[i] = fill_size ? fill[i % fill_size] : uint8_t(i);
        BufferPlane plane;
        plane.data = memory.empty() ? nullptr : memory.data();
        plane.maxsize = static_cast<uint32_t>(memory.size());
        plane.shared_memory = (rec[0] & 2) == 0;
        plane.corrupted = (rec[0] & 4) != 0;
        plane.offset = small(rec + 6) * ((rec[0] & 8) ? 65537u : 1u);
        plane.size = small(rec + 8) * ((rec[0] & 16) ? 65537u : 1u);
        plane.stride = static_cast<int16_t>(small(rec + 10));
        if (!layout) continue;
        const std::optional<ambx::grab::Picture> picture =
            ambx::grab::picture_in_plane(*layout, plane);
        if (!picture) continue;
        now_ns += 40'000'000;
        const ambx::protocol::Colours colours = analyser.analyse(*picture, now_ns);
        volatile uint8_t sink = colours[2].green;
        (void)sink;
    }
    return 0;
}
