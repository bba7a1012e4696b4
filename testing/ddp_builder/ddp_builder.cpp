/*
 * Turns a DdpFields into header and payload bytes without checking that the fields agree, and cuts
 * a whole frame into such packets by byte offset, each built through ddp_packet.
 */
#include "testing/ddp_builder/ddp_builder.h"

#include <algorithm>
#include <cstddef>

namespace ambx::test {

std::vector<uint8_t> ddp_packet(const DdpFields &fields)
{
    // With the defaults, version 1 and push, this gives 0x40 | 0x01 = 0x41.
    const uint8_t flags =
        static_cast<uint8_t>(fields.version << 6 | fields.timecode << 4 | fields.storage << 3 |
                             fields.reply << 2 | fields.query << 1 | fields.push);
    // An explicit length goes out even when it disagrees with the data. The default counts the
    // data alone, not the four timecode bytes.
    const uint16_t length = fields.length.value_or(static_cast<uint16_t>(fields.data.size()));
    std::vector<uint8_t> packet{flags,
                                static_cast<uint8_t>(fields.sequence & 0x0F),
                                fields.data_type,
                                fields.destination,
                                static_cast<uint8_t>(fields.offset >> 24),
                                static_cast<uint8_t>(fields.offset >> 16),
                                static_cast<uint8_t>(fields.offset >> 8),
                                static_cast<uint8_t>(fields.offset),
                                static_cast<uint8_t>(length >> 8),
                                static_cast<uint8_t>(length)};
    // Any time will do: a receiver only steps over it.
    for (uint8_t byte = 0; fields.timecode && byte < 4; ++byte) packet.push_back(byte);
    packet.insert(packet.end(), fields.data.begin(), fields.data.end());
    return packet;
}

std::vector<std::vector<uint8_t>> ddp_split_frame(const std::vector<uint8_t> &rgb,
                                                  size_t pixels_per_packet)
{
    std::vector<std::vector<uint8_t>> packets;
    const size_t step = 3 * pixels_per_packet;
    // The loop advances by step, so pixels_per_packet must be at least 1. An empty frame yields no
    // packets.
    for (size_t at = 0; at < rgb.size(); at += step) {
        DdpFields fields;
        fields.offset = static_cast<uint32_t>(at);
        fields.data.assign(rgb.begin() + static_cast<ptrdiff_t>(at),
                           rgb.begin() + static_cast<ptrdiff_t>(std::min(rgb.size(), at + step)));
        fields.push = at + step >= rgb.size();
        // Runs from 1 to 15 and starts again: the 16th packet gets 15 % 15 + 1 = 1. The value 0,
        // which in DDP means no sequence number, does not occur.
        fields.sequence = static_cast<uint8_t>(packets.size() % 15 + 1);
        packets.push_back(ddp_packet(fields));
    }
    return packets;
}

} // namespace ambx::test
