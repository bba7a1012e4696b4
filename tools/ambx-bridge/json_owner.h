// A cJSON tree owned as a value, and its text: the one owner for the readers
// and writers of JSON that come after the HTTP API's and MQTT's own.
#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <string>

namespace ambx::bridge {

struct JsonDeleter {
    void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// Without blanks; "{}" when cJSON cannot allocate the text.
inline std::string printed_json(const cJSON *json)
{
    char *text = cJSON_PrintUnformatted(json);
    if (text == nullptr) return "{}";
    std::string result(text);
    cJSON_free(text);
    return result;
}

} // namespace ambx::bridge
