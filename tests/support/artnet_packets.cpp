/*
 * Builds Art-Net packets in memory and sends nothing. Each builder starts from the same ten-byte
 * header and then appends its fields or fills them in at fixed offsets.
 */
#include "tests/support/artnet_packets.h"

#include <algorithm>

namespace ambx::test {
namespace {

// "Art-Net\0" and the OpCode, low byte first.
std::vector<uint8_t> header(uint16_t opcode)
{
    return {'A',
            'r',
            't',
            '-',
            'N',
            'e',
            't',
            0,
            static_cast<uint8_t>(opcode & 0xFF),
            static_cast<uint8_t>(opcode >> 8)};
}

} // namespace

std::vector<uint8_t> artnet_dmx(uint8_t sequence, uint16_t port_address,
                                const std::vector<uint8_t> &levels, int length)
{
    std::vector<uint8_t> packet = header(0x5000);
    // A negative length means the true count. Any other value is only claimed, while all the
    // levels still follow: 512 claimed for three levels writes the count bytes 2 and 0 into a
    // packet of 21 bytes.
    const size_t count = length < 0 ? levels.size() : static_cast<size_t>(length);
    packet.insert(packet.end(),
                  {0, 14, sequence, 0, static_cast<uint8_t>(port_address & 0xFF),
                   static_cast<uint8_t>(port_address >> 8), static_cast<uint8_t>(count >> 8),
                   static_cast<uint8_t>(count & 0xFF)});
    packet.insert(packet.end(), levels.begin(), levels.end());
    return packet;
}

std::vector<uint8_t> artnet_poll()
{
    std::vector<uint8_t> packet = header(0x2000);
    packet.insert(packet.end(), {0, 14, 0x02, 0}); // TalkToMe: replies on change; no diagnostics
    return packet;
}

std::vector<uint8_t> artnet_poll_reply(const std::string &short_name)
{
    std::vector<uint8_t> packet = header(0x2100);
    // Growing the packet zero-fills it, so fields not set below read as zero.
    packet.resize(239);
    packet[10] = 127, packet[13] = 1;     // IP address
    packet[14] = 0x36, packet[15] = 0x19; // port 6454, low byte first
    // At most 17 characters, bytes 26 to 42, so byte 43 stays zero and ends even a cut name.
    std::copy_n(short_name.begin(), std::min<size_t>(short_name.size(), 17), packet.begin() + 26);
    return packet;
}

} // namespace ambx::test
