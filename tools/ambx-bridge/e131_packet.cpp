/*
 * Checks a datagram layer by layer, root, framing and then DMP, and fills in a packet only when
 * all three hold. The size check comes first because the layer checks read fixed offsets without
 * bounds checks of their own. The name and slots of the result are views into the caller's bytes,
 * while the other fields are copied.
 */
#include "tools/ambx-bridge/e131_packet.h"

#include <algorithm>

namespace ambx::bridge {
namespace {

constexpr uint8_t acn_identifier[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr uint32_t root_vector_data = 0x00000004;
constexpr uint32_t framing_vector_data = 0x00000002;
constexpr uint8_t dmp_vector_set_property = 0x02;
constexpr uint8_t dmp_address_type = 0xA1;
constexpr uint8_t highest_priority = 200;
constexpr uint16_t highest_universe = 63999;
constexpr uint8_t option_preview = 0x80;
constexpr uint8_t option_terminated = 0x40;

// Network byte order, high byte first. The caller must know that offset + 1 is inside the span.
uint16_t word_at(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

uint32_t long_at(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint32_t>(word_at(bytes, offset)) << 16 | word_at(bytes, offset + 2);
}

// A layer's length counts from its own flags field to the end of the packet:
// one datagram holds one packet, so a length that ends elsewhere is a fault.
bool layer_fits(std::span<const uint8_t> bytes, size_t offset)
{
    // The top four bits must be 7 and the low twelve hold the length. In a full packet of 638
    // bytes the root layer at 16 has length 622, so the field reads 0x726E.
    const uint16_t flags_and_length = word_at(bytes, offset);
    return (flags_and_length & 0xF000) == 0x7000 &&
           (flags_and_length & 0x0FFF) == bytes.size() - offset;
}

bool root_layer_sound(std::span<const uint8_t> bytes)
{
    return word_at(bytes, 0) == 0x0010 && word_at(bytes, 2) == 0x0000 &&
           std::equal(std::begin(acn_identifier), std::end(acn_identifier), bytes.begin() + 4) &&
           layer_fits(bytes, 16) && long_at(bytes, 18) == root_vector_data;
}

bool framing_layer_sound(std::span<const uint8_t> bytes)
{
    const uint16_t universe = word_at(bytes, 113);
    return layer_fits(bytes, 38) && long_at(bytes, 40) == framing_vector_data &&
           bytes[108] <= highest_priority && universe >= 1 && universe <= highest_universe;
}

bool dmp_layer_sound(std::span<const uint8_t> bytes)
{
    // The property count at 123 includes the start code at 125: 512 slots give 638 - 125 = 513.
    return layer_fits(bytes, 115) && bytes[117] == dmp_vector_set_property &&
           bytes[118] == dmp_address_type && word_at(bytes, 119) == 0x0000 &&
           word_at(bytes, 121) == 0x0001 && word_at(bytes, 123) == bytes.size() - 125;
}

} // namespace

E131Reading read_e131_packet(std::span<const uint8_t> bytes)
{
    E131Reading reading;
    if (bytes.size() < e131_header_size || bytes.size() > e131_largest_packet) return reading;
    // Set before each check, so that an early return already names the layer that failed; a wrong
    // size returns the reading's default fault.
    reading.fault = E131Fault::root_layer;
    if (!root_layer_sound(bytes)) return reading;
    reading.fault = E131Fault::framing_layer;
    if (!framing_layer_sound(bytes)) return reading;
    reading.fault = E131Fault::dmp_layer;
    if (!dmp_layer_sound(bytes)) return reading;

    E131Packet &packet = reading.packet;
    std::copy_n(bytes.begin() + 22, packet.cid.size(), packet.cid.begin());
    packet.name = bytes.subspan(44, e131_name_size);
    packet.priority = bytes[108];
    packet.sequence = bytes[111];
    packet.preview = (bytes[112] & option_preview) != 0;
    packet.terminated = (bytes[112] & option_terminated) != 0;
    packet.universe = word_at(bytes, 113);
    packet.start_code = bytes[125];
    // Empty when the datagram ends with the start code.
    packet.slots = bytes.subspan(e131_header_size);
    reading.fault = E131Fault::none;
    return reading;
}

} // namespace ambx::bridge
