/*
 * Parses a listening endpoint, writing to the caller's only on success: "off" clears just its on
 * flag, and a port without an address means every address.
 */
#include "tools/ambx-bridge/endpoint.h"

#include "parsing/arguments.h"

#include <arpa/inet.h>

#include <string>

namespace ambx::bridge {

bool read_endpoint(std::string_view text, Endpoint &endpoint)
{
    if (text == "off") {
        endpoint.on = false;
        return true;
    }
    Endpoint read;
    const size_t colon = text.rfind(':');
    // A colon requires an address before it: ":5568" fails, since inet_pton refuses an empty
    // string.
    if (colon != std::string_view::npos) {
        const std::string address(text.substr(0, colon));
        if (inet_pton(AF_INET, address.c_str(), &read.address) != 1) return false;
        text.remove_prefix(colon + 1);
    }
    const auto port = parsing::parse_number(text, 1, 65535);
    if (!port) return false;
    read.port = static_cast<uint16_t>(*port);
    endpoint = read;
    return true;
}

} // namespace ambx::bridge
