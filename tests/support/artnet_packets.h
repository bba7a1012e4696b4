// Art-Net packets as a desk sends them, built here byte by byte from the
// protocol's layout rather than with the bridge's own code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ambx::test {

// ArtDmx; `length` other than the levels' count makes a packet that lies.
std::vector<uint8_t> artnet_dmx(uint8_t sequence, uint16_t port_address,
                                const std::vector<uint8_t> &levels, int length = -1);
std::vector<uint8_t> artnet_poll();
// An ArtPollReply of a node of this short name, 239 bytes.
std::vector<uint8_t> artnet_poll_reply(const std::string &short_name);

} // namespace ambx::test
