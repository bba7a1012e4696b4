/*
 * Fills a zeroed buffer with one E1.31 data packet, numbers high byte first, and turns colours
 * into slot bytes for it. Bytes that no line writes stay zero.
 */
#include "testing/e131_builder/e131_builder.h"

#include <algorithm>

namespace ambx::test {
namespace {

void put_word(std::vector<uint8_t> &packet, size_t at, uint16_t value)
{
    packet[at] = static_cast<uint8_t>(value >> 8);
    packet[at + 1] = static_cast<uint8_t>(value);
}

void put_long(std::vector<uint8_t> &packet, size_t at, uint32_t value)
{
    put_word(packet, at, static_cast<uint16_t>(value >> 16));
    put_word(packet, at + 2, static_cast<uint16_t>(value));
}

} // namespace

std::vector<uint8_t> e131_packet(const E131Fields &fields)
{
    const size_t size = 126 + fields.slots.size();
    std::vector<uint8_t> packet(size);
    put_word(packet, 0, 0x0010);
    const char identifier[] = "ASC-E1.17";
    std::copy(identifier, identifier + 9, packet.begin() + 4);
    // The low 12 bits count the bytes from this field to the packet's end, under a high nibble of
    // 7. The default 15 slots make 141 bytes, so this is 0x7000 | 125 = 0x707D, and the two later
    // lengths are 0x7067 and 0x701A.
    put_word(packet, 16, static_cast<uint16_t>(0x7000 | (size - 16)));
    put_long(packet, 18, 4);
    std::fill_n(packet.begin() + 22, 16, fields.cid_byte);
    put_word(packet, 38, static_cast<uint16_t>(0x7000 | (size - 38)));
    put_long(packet, 40, 2);
    // Cut at 64 bytes, because the priority follows at 108.
    std::copy_n(fields.name.begin(), std::min<size_t>(fields.name.size(), 64), packet.begin() + 44);
    packet[108] = fields.priority;
    packet[111] = fields.sequence;
    packet[112] =
        static_cast<uint8_t>((fields.preview ? 0x80 : 0) | (fields.terminated ? 0x40 : 0));
    put_word(packet, 113, fields.universe);
    put_word(packet, 115, static_cast<uint16_t>(0x7000 | (size - 115)));
    packet[117] = 0x02;
    packet[118] = 0xA1;
    put_word(packet, 119, 0);
    put_word(packet, 121, 1);
    // The start code is counted with the slots: 15 slots give 16.
    put_word(packet, 123, static_cast<uint16_t>(fields.slots.size() + 1));
    packet[125] = fields.start_code;
    std::copy(fields.slots.begin(), fields.slots.end(), packet.begin() + 126);
    return packet;
}

std::vector<uint8_t> five_colours(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    std::vector<uint8_t> slots;
    // 0xFF8000 becomes FF, 80, 00; the top eight bits are dropped.
    for (uint32_t c : {c0, c1, c2, c3, c4})
        for (int shift : {16, 8, 0}) slots.push_back(static_cast<uint8_t>(c >> shift));
    return slots;
}

} // namespace ambx::test
