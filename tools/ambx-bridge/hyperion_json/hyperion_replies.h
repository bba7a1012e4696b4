// What the bridge says on Hyperion's JSON API, each a line of JSON: the
// reply to a request, echoing its command and tan, and the updates pushed to
// the clients that subscribed to them. Pure over a view of the bridge.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-bridge/hyperion_json/hyperion_request.h"

#include <cjson/cJSON.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ambx::bridge {

// One sender as Hyperion lists a priority.
struct HyperionPriority {
    int priority = 0;
    const char *component = "COLOR"; // Hyperion's name of what sends: COLOR, EFFECT, ...
    std::string origin;
    std::string owner; // the effect's name, the sender's kind
    bool visible = false;
    bool has_colour = false; // a colour of this API, which a client reads back
    protocol::Rgb colour{};

    friend bool operator==(const HyperionPriority &, const HyperionPriority &) = default;
};

struct HyperionView {
    std::vector<HyperionPriority> priorities; // best first
    int brightness = 100;                     // percent
    bool lights_on = true;
};

// {"command", "tan", "success": true, "info"} or "success": false with "error";
// `info` (taken, may be null) only on success. Ends with its line end.
std::string hyperion_reply(const HyperionRequest &request, std::string_view error,
                           cJSON *info = nullptr);
// `id`: what tells this bridge from another, for a client that keys on it.
cJSON *hyperion_sysinfo(std::string_view id, std::string_view host_name);
cJSON *hyperion_serverinfo(const HyperionView &view, std::string_view host_name);
// {"command": "priorities-update", "data": {...}} and the others, with line ends.
std::string hyperion_priorities_update(const HyperionView &view);
std::string hyperion_adjustment_update(const HyperionView &view);
std::string hyperion_components_update(const HyperionView &view);

} // namespace ambx::bridge
