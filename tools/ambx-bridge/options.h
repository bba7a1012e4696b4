// The command line of ambx-bridge.
#pragma once

#include "protocol/pipe_protocol.h"
#include "frames/calibration.h"
#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/mqtt_settings.h"
#include "tools/ambx-bridge/scene.h"
#include "tools/ambx-bridge/raw_leds.h"
#include "tools/common/option_scan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ambx::bridge {

struct Options {
    const char *pipe_path = protocol::pipe_path;
    Endpoint e131;
    uint16_t universe = 1;
    int channel = 1;
    Endpoint udp_raw;
    LedGroups led_groups{}; // raw UDP's and DDP's
    Endpoint ddp;
    Endpoint artnet;
    uint16_t artnet_universe = 0; // a port address, Net << 8 | SubUni
    Endpoint light_server;
    MqttSettings mqtt;
    Endpoint http;                         // the page and the API
    Endpoint hyperion_json;                // Hyperion's JSON API
    const char *http_token_path = nullptr; // null: changes from loopback only
    std::vector<std::string> http_hosts;   // names served besides the own ones
    const char *config_path = nullptr;     // where changed settings are kept
    std::vector<Scene> scenes;             // as the file keeps them
    int64_t client_timeout_ns = 0;         // 0: a quiet light-server client stays
    int64_t idle_ns = 5'000'000'000;       // 0: keep the last colours
    frames::Calibration calibration;       // the colour stage, for every input
    bool verbose = false;
};

using tools::OptionScan;

// The port of the page and the API.
constexpr uint16_t http_default_port = 19080;

// Prints the help, the version or what is wrong with the command line.
OptionScan scan_options(int argc, char **argv, Options &options);

} // namespace ambx::bridge
