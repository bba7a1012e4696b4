// One line of Hyperion's JSON API read whole: what the command asks, or why
// it is refused. Pure over the line's bytes, for the tests and the fuzzer;
// nothing changes until the whole request has been read.
#pragma once

#include "effects/effect.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ambx::bridge {

enum class HyperionCommand {
    unknown,
    sysinfo,
    serverinfo,
    authorize,
    instance,
    color,
    clear,
    adjustment,
    effect,
    componentstate,
    image,
};

// What serverinfo's "subscribe" may ask for, as bits.
enum HyperionUpdate : unsigned {
    priorities_update = 1,
    adjustment_update = 2,
    components_update = 4,
};

// A colour's or an effect's priority: the off's (1) is never tied.
constexpr int hyperion_lowest_priority = 2;
constexpr int hyperion_highest_priority = 254;
constexpr int hyperion_clear_all = -1;
constexpr int64_t hyperion_longest_ms = 86'400'000;
// As many LEDs as raw UDP keeps, each an "r,g,b," of up to twelve bytes.
constexpr size_t hyperion_line_limit = 64 * 1024;

struct HyperionRequest {
    HyperionCommand command = HyperionCommand::unknown;
    std::string command_name; // as sent, for the reply; bounded
    int64_t tan = 0;
    std::string error; // not empty: refused, for this reason

    int priority = hyperion_clear_all;
    int64_t duration_ms = 0;   // 0: until cleared
    std::string origin;        // printable, bounded; empty when not given
    std::vector<uint8_t> leds; // R,G,B per LED, one LED or many
    const effects::EffectKind *effect = nullptr;
    std::string subcommand; // authorize's, instance's
    std::string token;
    int brightness = -1; // 0-100; -1: not given
    int instance = 0;
    std::string component;
    bool state = false;
    unsigned subscribe = 0; // HyperionUpdate bits
};

HyperionRequest read_hyperion_request(std::string_view line);

} // namespace ambx::bridge
