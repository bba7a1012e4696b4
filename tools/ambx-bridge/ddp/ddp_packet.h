// One DDP datagram read: where its pixel bytes go in the sender's frame and
// whether the frame is to be shown now. Pure, over the datagram's bytes.
//
// A 10-byte header (14 with a timecode): flags (version 1 in bits 7-6,
// timecode, storage, reply, query, push), sequence, data type, destination,
// a 32-bit big-endian byte offset into the frame and a 16-bit big-endian
// data length, then the data.
#pragma once

#include "tools/ambx-bridge/raw_leds.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ambx::bridge {

constexpr uint16_t ddp_default_port = 4048;
// The frame is as long as raw UDP's strip: a longer one has no more to show
// on five triplets, and its bytes would only cost memory per sender.
constexpr size_t ddp_frame_bytes = 3 * udp_raw_most_leds;
constexpr size_t ddp_header_bytes = 10;
constexpr size_t ddp_timecode_bytes = 4;
constexpr size_t ddp_largest_datagram = ddp_header_bytes + ddp_timecode_bytes + ddp_frame_bytes;

enum class DdpRead {
    pixels,
    // Taken without a word: valid DDP that carries no pixels for the lights
    // (a query, a reply, storage, a control, configuration or status
    // destination), which a sender may rightly send beside its pixels.
    not_pixels,
    short_header,
    wrong_version,
    length_past_data, // the length field says more than the datagram holds
    past_frame,       // the data ends past the bytes kept
    rgbw,
};

struct DdpPixels {
    size_t offset = 0; // in bytes, as the header says
    std::span<const uint8_t> data;
    bool push = false;
};

struct DdpReading {
    DdpRead read = DdpRead::pixels;
    DdpPixels pixels;
};

DdpReading read_ddp_packet(std::span<const uint8_t> datagram);
// Why a datagram was dropped, for messages; null for one taken.
const char *ddp_drop_text(DdpRead read);

} // namespace ambx::bridge
