/*
 * Answers a request to start the Hyperion JSON input with a line on stderr and a null pointer,
 * starting nothing.
 */
#include "tools/ambx-bridge/hyperion_json/hyperion_json_start.h"

#include <cstdio>

namespace ambx::bridge {

std::unique_ptr<Input> start_hyperion_json(const Options &, Poller &, StatePublisher &,
                                           SettingsDesk &, EffectInput &)
{
    fputs("ambx-bridge: --hyperion-json: this ambx-bridge was built without cJSON\n", stderr);
    return nullptr;
}

} // namespace ambx::bridge
