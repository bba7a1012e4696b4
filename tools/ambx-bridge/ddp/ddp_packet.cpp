/*
 * Turns one datagram into an offset, a view of its pixel bytes and the push flag, or into the
 * reason it was refused. Each check makes the next read possible: the size is known before a
 * header byte is touched, and the header's length before the data is measured. Nothing is copied,
 * so the result is valid only while the datagram's buffer is.
 */
#include "tools/ambx-bridge/ddp/ddp_packet.h"

namespace ambx::bridge {
namespace {

constexpr uint8_t version_mask = 0xC0;
constexpr uint8_t version_1 = 0x40;
constexpr uint8_t timecode = 0x10;
constexpr uint8_t storage = 0x08;
constexpr uint8_t reply = 0x04;
constexpr uint8_t query = 0x02;
constexpr uint8_t push = 0x01;
// Bits 5-3 of the data type say the kind of pixel; the senders' own values
// for RGB (0x00, 0x01, 0x0B) all leave them at something else than RGBW's.
constexpr uint8_t pixel_kind_mask = 0x38;
constexpr uint8_t pixel_kind_rgbw = 0x18;
constexpr uint8_t control_destination = 246;
constexpr uint8_t configuration_destination = 250;
constexpr uint8_t status_destination = 251;

// Every other destination counts as pixels, and they all land in the same frame of their sender.
bool pixel_destination(uint8_t destination)
{
    return destination != control_destination && destination != configuration_destination &&
           destination != status_destination;
}

DdpReading refused(DdpRead read) { return {read, {}}; }

} // namespace

DdpReading read_ddp_packet(std::span<const uint8_t> datagram)
{
    if (datagram.size() < ddp_header_bytes) return refused(DdpRead::short_header);
    const uint8_t flags = datagram[0];
    if ((flags & version_mask) != version_1) return refused(DdpRead::wrong_version);
    const size_t header = ddp_header_bytes + ((flags & timecode) != 0 ? ddp_timecode_bytes : 0);
    // A timecode makes the header 14 bytes, so a datagram of 12 passes the first check and fails
    // here.
    if (datagram.size() < header) return refused(DdpRead::short_header);
    if ((flags & (storage | reply | query)) != 0 || !pixel_destination(datagram[3]))
        return refused(DdpRead::not_pixels);
    if ((datagram[2] & pixel_kind_mask) == pixel_kind_rgbw) return refused(DdpRead::rgbw);
    // Widened before the shift, since a first byte of 0x80 or more would overflow an int. Bytes 00
    // 00 05 A0 give 1440, the start of LED 480 counted from 0.
    const uint32_t offset = uint32_t{datagram[4]} << 24 | uint32_t{datagram[5]} << 16 |
                            uint32_t{datagram[6]} << 8 | datagram[7];
    const size_t length = static_cast<size_t>(datagram[8] << 8 | datagram[9]);
    // The subtraction cannot wrap, as the header is known to fit. Bytes beyond the stated length
    // are ignored.
    if (length > datagram.size() - header) return refused(DdpRead::length_past_data);
    // Compared without adding: a 32-bit offset plus a length may wrap a size_t of 32 bits.
    if (offset > ddp_frame_bytes || length > ddp_frame_bytes - offset)
        return refused(DdpRead::past_frame);
    return {DdpRead::pixels, {offset, datagram.subspan(header, length), (flags & push) != 0}};
}

// A new DdpRead value needs a case here, or it gives null and its drops go unsaid.
const char *ddp_drop_text(DdpRead read)
{
    switch (read) {
    case DdpRead::pixels:
    case DdpRead::not_pixels: break;
    case DdpRead::short_header: return "shorter than its header";
    case DdpRead::wrong_version: return "not DDP version 1";
    case DdpRead::length_past_data: return "a length field past the data that came";
    case DdpRead::past_frame: return "pixels past the 1365 LEDs kept";
    case DdpRead::rgbw: return "RGBW pixels, not taken: set the sender to RGB";
    }
    return nullptr;
}

} // namespace ambx::bridge
