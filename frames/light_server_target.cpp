#include "frames/light_server_target.h"

#include "parsing/arguments.h"

#include <arpa/inet.h>

#include <cstdio>
#include <string>

namespace ambx::frames {

// Addresses only, no names: a name lookup may hang on the network, and a
// statically linked program cannot look names up at all.
bool read_light_server_address(std::string_view text, LightServerTarget &target)
{
    in_addr address{htonl(INADDR_LOOPBACK)};
    const size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string host(text.substr(0, colon));
        if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
        text.remove_prefix(colon + 1);
    }
    const auto port = parsing::parse_number(text, 1, 65535);
    if (!port) return false;
    target.address = address;
    target.port = static_cast<uint16_t>(*port);
    return true;
}

TargetName name_of(const LightServerTarget &target)
{
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &target.address, address, sizeof address);
    TargetName name;
    snprintf(name.text, sizeof name.text, "%s:%u", address, target.port);
    return name;
}

} // namespace ambx::frames
