// Home Assistant's JSON command for a light, as it arrives on the command
// topic: every field but "state" may be missing. A command is taken whole or
// not at all, so that a half-understood one never changes the lights; only an
// effect name the light does not know leaves the rest of the command standing,
// since Home Assistant passes any name a user types on with the colour meant.
#pragma once

#include "effects/effect.h"
#include "protocol/pipe_protocol.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ambx::bridge {

// Follow: the bridge's other senders show. Mood: the light's colour is held.
// Or one of the bridge's effects runs.
struct LightEffect {
    enum Kind { follow, mood, effect };

    LightEffect(Kind kind_ = follow, const effects::EffectKind *runs_ = nullptr)
        : kind(kind_), runs(runs_)
    {
    }
    friend bool operator==(const LightEffect &, const LightEffect &) = default;

    Kind kind;
    const effects::EffectKind *runs; // the effect, for an effect
};

// The names Home Assistant lists and sends back for each effect.
const char *effect_name(const LightEffect &effect);
// Follow, Mood and the bridge's effects, in the order Home Assistant lists them.
std::vector<std::string> effect_names();

struct LightCommand {
    bool on = false;
    std::optional<protocol::Rgb> colour;
    std::optional<int> brightness; // 0-255
    std::optional<LightEffect> effect;
    int64_t transition_ns = 0; // a fade to what the command sets
    int64_t flash_ns = 0;      // a blink this long, then back to what was shown
};

// Home Assistant's flash lengths: "short" and "long".
constexpr int64_t short_flash_ns = 2'000'000'000;
constexpr int64_t long_flash_ns = 10'000'000'000;
constexpr double longest_transition_s = 3600;

// Longer payloads are refused unread; Home Assistant's are below 200 bytes.
constexpr size_t mqtt_command_limit = 2048;

struct CommandReading {
    std::optional<LightCommand> command;
    const char *problem = nullptr; // what is wrong, for -v, when no command
    bool unknown_effect = false;   // a command taken without the effect it named
};

CommandReading read_light_command(std::span<const char> payload);

} // namespace ambx::bridge
