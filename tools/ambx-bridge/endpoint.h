// Where an input listens: `[ADDRESS:]PORT`, or `off`. IPv4, since the
// senders that speak these protocols are set up with IPv4 addresses.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string_view>

namespace ambx::bridge {

struct Endpoint {
    bool on = true;
    in_addr address{htonl(INADDR_ANY)};
    uint16_t port = 0;
};

bool read_endpoint(std::string_view text, Endpoint &endpoint);

} // namespace ambx::bridge
