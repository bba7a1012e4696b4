// The light server that a frame source sends its colours to instead of the
// pipe, and the priority it asks for there (lower wins).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string_view>

namespace ambx::frames {

// Where ambx-bridge listens for light-server clients unless told otherwise.
constexpr uint16_t light_server_default_port = 19333;
// The protocol's priorities run from 0 to 255, and 255 means "not shown".
constexpr int light_server_lowest_priority = 254;

struct LightServerTarget {
    bool on = false;
    in_addr address{htonl(INADDR_LOOPBACK)};
    uint16_t port = light_server_default_port;
    int priority = 0;
};

// "[HOST:]PORT" with HOST an IPv4 address, 127.0.0.1 when left out; the
// target is unchanged when the text is none.
bool read_light_server_address(std::string_view text, LightServerTarget &target);

// "ADDRESS:PORT", for messages.
struct TargetName {
    char text[INET_ADDRSTRLEN + 8];
};
TargetName name_of(const LightServerTarget &target);

} // namespace ambx::frames
