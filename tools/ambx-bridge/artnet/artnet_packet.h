// Art-Net packets as the bridge reads and answers them: ArtDmx, which carries
// levels; ArtPoll, which a console sends to find nodes; and ArtPollReply, in
// which a node gives its name. Every other kind of Art-Net packet (ArtSync,
// ArtAddress, ...) is normal traffic between desks and nodes, read as "other".
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ambx::bridge {

constexpr uint16_t artnet_port = 6454;
constexpr size_t artnet_dmx_header_size = 18;
constexpr size_t artnet_most_levels = 512;
constexpr size_t artnet_largest_dmx = artnet_dmx_header_size + artnet_most_levels;
constexpr size_t artnet_short_name_size = 18;
constexpr size_t artnet_long_name_size = 64;
constexpr size_t artnet_poll_reply_size = 239;
// A port address has 15 bits: Net (7), Sub-Net (4) and Universe (4).
constexpr uint16_t artnet_highest_port_address = 0x7FFF;

enum class ArtnetKind { dmx, poll, poll_reply, other };

enum class ArtnetFault {
    none,
    size,       // shorter than its kind's header
    identifier, // not "Art-Net" at the start: not Art-Net at all
    version,    // older than protocol 14, whose universes are numbered otherwise
    length,     // an ArtDmx of no channels, past 512 or of a length other than the datagram's
};

// An ArtDmx of an odd number of channels is taken: the protocol asks for an
// even count, yet the levels are there all the same, and scripts that drive
// fifteen channels send fifteen.
struct ArtDmx {
    uint8_t sequence = 0; // 0: the sender numbers no packets
    uint16_t port_address = 0;
    std::span<const uint8_t> levels; // channel 1 first
};

struct ArtnetReading {
    ArtnetFault fault = ArtnetFault::size;
    ArtnetKind kind = ArtnetKind::other;
    ArtDmx dmx;                          // for dmx
    std::span<const uint8_t> short_name; // for poll_reply: 18 bytes, NUL padded
};

// The reading's spans point into `datagram`, which must outlive them.
ArtnetReading read_artnet_packet(std::span<const uint8_t> datagram);

// What a node tells of itself in its ArtPollReply.
struct ArtnetNode {
    in_addr address{};
    uint16_t port_address = 0;
    const char *short_name = ""; // cut to 17 bytes
    const char *long_name = "";  // cut to 63 bytes
};

// One output port, for the port address, that takes ArtDmx from the network.
std::array<uint8_t, artnet_poll_reply_size> artnet_poll_reply(const ArtnetNode &node);

} // namespace ambx::bridge
