// Starts the input of Hyperion's JSON API where this build has cJSON; a
// build without it has the input off and says so when asked for it.
#pragma once

#include "tools/ambx-bridge/effect_input.h"
#include "tools/ambx-bridge/hyperion_json/hyperion_json_built.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/options.h"
#include "tools/ambx-bridge/poller.h"
#include "tools/ambx-bridge/settings_desk.h"
#include "tools/ambx-bridge/state_publisher.h"

#include <memory>

namespace ambx::bridge {

// Null, with the message printed, when the input cannot start.
std::unique_ptr<Input> start_hyperion_json(const Options &options, Poller &poller,
                                           StatePublisher &publisher, SettingsDesk &desk,
                                           EffectInput &effect);

} // namespace ambx::bridge
