/*
 * Builds the JSON text that clients receive, from a view of the bridge that the caller passes in.
 * The helpers return bare cJSON trees, and the public functions hang them under a root and print
 * it. Ownership moves upward: adding a child gives it to its parent, so only the root needs an
 * owner. hyperion_sysinfo and hyperion_serverinfo return such a tree unowned, and the caller must
 * pass it on, as to hyperion_reply, or delete it. serverinfo and the pushed updates share the same
 * array builders, so a client parses one shape in both.
 */
#include "tools/ambx-bridge/hyperion_json/hyperion_replies.h"

#include "tools/ambx-bridge/json_owner.h"
#include "tools/common/version.h"

namespace ambx::bridge {
namespace {

// Home Assistant switches what the list names: both stand for the lights.
constexpr const char *component_names[] = {"ALL", "LEDDEVICE"};

// cJSON escapes line breaks inside strings, so the one added here is the only one in the message
// and marks its end.
std::string line_of(const Json &json) { return printed_json(json.get()) + "\n"; }

// The returned object has no owner until the caller adds it to a tree.
cJSON *priority_object(const HyperionPriority &entry)
{
    cJSON *object = cJSON_CreateObject();
    cJSON_AddNumberToObject(object, "priority", entry.priority);
    cJSON_AddStringToObject(object, "componentId", entry.component);
    cJSON_AddStringToObject(object, "origin", entry.origin.c_str());
    cJSON_AddStringToObject(object, "owner", entry.owner.c_str());
    cJSON_AddBoolToObject(object, "active", true);
    cJSON_AddBoolToObject(object, "visible", entry.visible);
    // Without a colour the key is left out altogether, so that a client does not read the sender
    // as black.
    if (entry.has_colour) {
        cJSON *value = cJSON_AddObjectToObject(object, "value");
        // cJSON_CreateIntArray reads ints, so the byte components are widened first; pure red goes
        // out as [255,0,0].
        const int rgb[] = {entry.colour.red, entry.colour.green, entry.colour.blue};
        cJSON_AddItemToObject(value, "RGB", cJSON_CreateIntArray(rgb, 3));
    }
    return object;
}

// Keeps the view's order, which has the best first; nothing is sorted here.
cJSON *priorities_array(const HyperionView &view)
{
    cJSON *list = cJSON_CreateArray();
    for (const HyperionPriority &entry : view.priorities)
        cJSON_AddItemToArray(list, priority_object(entry));
    return list;
}

cJSON *adjustment_array(const HyperionView &view)
{
    cJSON *list = cJSON_CreateArray();
    cJSON *adjustment = cJSON_CreateObject();
    cJSON_AddStringToObject(adjustment, "id", "default");
    cJSON_AddNumberToObject(adjustment, "brightness", view.brightness);
    cJSON_AddItemToArray(list, adjustment);
    return list;
}

cJSON *component_object(const char *name, bool enabled)
{
    cJSON *object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "name", name);
    cJSON_AddBoolToObject(object, "enabled", enabled);
    return object;
}

cJSON *effects_array()
{
    cJSON *list = cJSON_CreateArray();
    for (const effects::EffectKind &kind : effects::effect_kinds()) {
        cJSON *item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "name", kind.name);
        cJSON_AddItemToObject(item, "args", cJSON_CreateObject());
        cJSON_AddItemToArray(list, item);
    }
    return list;
}

// Takes over `data`, which is freed with the root. There is no tan, since no request is being
// answered.
std::string push(const char *command, cJSON *data)
{
    Json json(cJSON_CreateObject());
    cJSON_AddStringToObject(json.get(), "command", command);
    cJSON_AddItemToObject(json.get(), "data", data);
    return line_of(json);
}

} // namespace

std::string hyperion_reply(const HyperionRequest &request, std::string_view error, cJSON *info)
{
    Json json(cJSON_CreateObject());
    // Owned from the start, so that an `info` passed along with an error is freed rather than
    // leaked.
    Json owned_info(info);
    cJSON_AddStringToObject(json.get(), "command", request.command_name.c_str());
    cJSON_AddNumberToObject(json.get(), "tan", static_cast<double>(request.tan));
    cJSON_AddBoolToObject(json.get(), "success", error.empty());
    // Success is just an empty `error`. The view need not end in a null byte, which cJSON needs,
    // hence the copy.
    if (!error.empty())
        cJSON_AddStringToObject(json.get(), "error", std::string(error).c_str());
    else if (owned_info)
        cJSON_AddItemToObject(json.get(), "info", owned_info.release());
    return line_of(json);
}

cJSON *hyperion_sysinfo(std::string_view id, std::string_view host_name)
{
    cJSON *info = cJSON_CreateObject();
    cJSON *hyperion = cJSON_AddObjectToObject(info, "hyperion");
    cJSON_AddStringToObject(hyperion, "version", tools::version);
    cJSON_AddStringToObject(hyperion, "build", "ambx-bridge");
    cJSON_AddStringToObject(hyperion, "id", std::string(id).c_str());
    cJSON_AddBoolToObject(hyperion, "readOnlyMode", false);
    cJSON *system = cJSON_AddObjectToObject(info, "system");
    cJSON_AddStringToObject(system, "hostName", std::string(host_name).c_str());
    return info;
}

cJSON *hyperion_serverinfo(const HyperionView &view, std::string_view host_name)
{
    cJSON *info = cJSON_CreateObject();
    cJSON *instance = cJSON_CreateObject();
    cJSON_AddNumberToObject(instance, "instance", 0);
    cJSON_AddBoolToObject(instance, "running", true);
    cJSON_AddStringToObject(instance, "friendly_name", "ambx-bridge");
    cJSON_AddItemToArray(cJSON_AddArrayToObject(info, "instance"), instance);
    cJSON *components = cJSON_AddArrayToObject(info, "components");
    // Both names carry the same lights_on, so they can never disagree.
    for (const char *name : component_names)
        cJSON_AddItemToArray(components, component_object(name, view.lights_on));
    cJSON_AddItemToObject(info, "adjustment", adjustment_array(view));
    cJSON_AddItemToObject(info, "effects", effects_array());
    cJSON_AddItemToObject(info, "priorities", priorities_array(view));
    cJSON_AddBoolToObject(info, "priorities_autoselect", true);
    cJSON_AddStringToObject(info, "hostname", std::string(host_name).c_str());
    return info;
}

std::string hyperion_priorities_update(const HyperionView &view)
{
    cJSON *data = cJSON_CreateObject();
    cJSON_AddItemToObject(data, "priorities", priorities_array(view));
    cJSON_AddBoolToObject(data, "priorities_autoselect", true);
    return push("priorities-update", data);
}

// Here `data` is the array itself, while the priorities update wraps its list in an object.
std::string hyperion_adjustment_update(const HyperionView &view)
{
    return push("adjustment-update", adjustment_array(view));
}

// Hyperion pushes one component a line; the lights are both.
std::string hyperion_components_update(const HyperionView &view)
{
    // Returns two complete lines in one string, ALL first, so it has to be sent whole.
    std::string lines;
    for (const char *name : component_names)
        lines += push("components-update", component_object(name, view.lights_on));
    return lines;
}

} // namespace ambx::bridge
