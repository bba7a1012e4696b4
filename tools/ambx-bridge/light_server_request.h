// One line of the light-server protocol, as a client sends it (without its
// line end), read into what it asks for. Pure: the session decides what to do.
#pragma once

#include <string_view>

namespace ambx::bridge {

enum class RequestKind {
    hello,
    ping,
    get_version,
    get_lights,
    set_priority,
    set_light_rgb,
    set_light_option, // speed, interpolation, use, singlechange: taken and not acted on
    sync,
    quit,
    bad_number, // a known command whose number cannot be read or is out of range
    malformed,
};

struct Request {
    RequestKind kind = RequestKind::malformed;
    std::string_view light; // set light: the name as sent, perhaps no light of ours
    float rgb[3] = {};      // set light rgb: each clamped to 0-1
    int priority = 0;       // set priority: 0-255
};

// `line` points into the caller's buffer, and so does `light`.
Request read_request(std::string_view line);

} // namespace ambx::bridge
