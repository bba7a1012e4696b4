/*
 * Turns a raw datagram into an ArtnetReading, and an ArtnetNode into the bytes of a poll reply,
 * with no state between calls. Reading works from the outside in: common header size, identifier,
 * opcode, then the checks that the kind needs, so each byte is read only after a size check that
 * covers it. A kind's own fields are filled in only when the fault is none.
 */
#include "tools/ambx-bridge/artnet/artnet_packet.h"

#include <algorithm>
#include <cstring>

namespace ambx::bridge {
namespace {

constexpr uint8_t identifier[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr uint16_t op_poll = 0x2000;
constexpr uint16_t op_poll_reply = 0x2100;
constexpr uint16_t op_dmx = 0x5000;
constexpr uint16_t protocol_version = 14;
// Identifier, OpCode, protocol version.
constexpr size_t common_header_size = 12;
constexpr size_t reply_short_name_at = 26;
constexpr size_t reply_long_name_at = reply_short_name_at + artnet_short_name_size;
constexpr uint8_t port_type_output_dmx = 0x80;
constexpr uint8_t status2_port_address_15_bits = 0x08;
constexpr uint8_t style_node = 0x00;

uint16_t big_endian_at(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

ArtnetFault dmx_fault(std::span<const uint8_t> bytes)
{
    // Has to come first: the reads at offsets 10 and 16 and the unsigned subtraction below rely on
    // at least 18 bytes.
    if (bytes.size() < artnet_dmx_header_size) return ArtnetFault::size;
    if (big_endian_at(bytes, 10) < protocol_version) return ArtnetFault::version;
    const size_t length = big_endian_at(bytes, 16);
    // A datagram of 33 bytes must state 15 channels, as 33 - 18 = 15. One cut to 531 bytes leaves
    // 513, which no permitted count equals.
    const bool fits = length > 0 && length <= artnet_most_levels &&
                      length == bytes.size() - artnet_dmx_header_size;
    return fits ? ArtnetFault::none : ArtnetFault::length;
}

void put_name(std::span<uint8_t> field, const char *name)
{
    // Copies at most one byte less than the field holds, so in the zeroed reply even a name that
    // was cut ends in a NUL.
    memcpy(field.data(), name, std::min(strlen(name), field.size() - 1));
}

} // namespace

ArtnetReading read_artnet_packet(std::span<const uint8_t> bytes)
{
    ArtnetReading reading;
    if (bytes.size() < common_header_size) return reading;
    reading.fault = ArtnetFault::identifier;
    if (!std::equal(std::begin(identifier), std::end(identifier), bytes.begin())) return reading;
    const uint16_t opcode = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
    reading.fault = ArtnetFault::none;
    switch (opcode) {
    case op_dmx:
        reading.kind = ArtnetKind::dmx;
        reading.fault = dmx_fault(bytes);
        if (reading.fault != ArtnetFault::none) return reading;
        reading.dmx.sequence = bytes[12];
        // The low byte comes first, and the top bit of the high byte is masked off to keep 15
        // bits: 0x34, 0x92 give 0x1234.
        reading.dmx.port_address = static_cast<uint16_t>((bytes[15] & 0x7F) << 8 | bytes[14]);
        reading.dmx.levels = bytes.subspan(artnet_dmx_header_size);
        return reading;
    case op_poll: reading.kind = ArtnetKind::poll; return reading;
    case op_poll_reply:
        reading.kind = ArtnetKind::poll_reply;
        // Only the short name has to be complete, so 26 + 18 = 44 bytes are enough.
        if (bytes.size() < reply_long_name_at) {
            reading.fault = ArtnetFault::size;
            return reading;
        }
        reading.short_name = bytes.subspan(reply_short_name_at, artnet_short_name_size);
        return reading;
    default: return reading;
    }
}

std::array<uint8_t, artnet_poll_reply_size> artnet_poll_reply(const ArtnetNode &node)
{
    std::array<uint8_t, artnet_poll_reply_size> reply{};
    const std::span<uint8_t> bytes(reply);
    std::copy(std::begin(identifier), std::end(identifier), reply.begin());
    reply[8] = op_poll_reply & 0xFF;
    reply[9] = op_poll_reply >> 8;
    memcpy(&reply[10], &node.address, 4); // already in network order
    reply[14] = artnet_port & 0xFF;       // the port is the one field in little-endian
    reply[15] = artnet_port >> 8;
    // The port address is split over three fields: 0x1234 gives Net 0x12, Sub-Net 3 and Universe
    // 4.
    reply[18] = static_cast<uint8_t>(node.port_address >> 8);        // Net
    reply[19] = static_cast<uint8_t>(node.port_address >> 4 & 0x0F); // Sub-Net
    put_name(bytes.subspan(reply_short_name_at, artnet_short_name_size), node.short_name);
    put_name(bytes.subspan(reply_long_name_at, artnet_long_name_size), node.long_name);
    reply[173] = 1; // ports, low byte
    reply[174] = port_type_output_dmx;
    reply[190] = static_cast<uint8_t>(node.port_address & 0x0F); // its Universe
    reply[200] = style_node;
    memcpy(&reply[207], &node.address, 4); // bound to its own address
    reply[211] = 1;                        // the first of the node's bound addresses
    reply[212] = status2_port_address_15_bits;
    return reply;
}

} // namespace ambx::bridge
