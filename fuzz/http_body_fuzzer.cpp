// Feeds arbitrary bytes as the JSON body of each change the HTTP API takes,
// so that the sanitizers see every byte that the readers and cJSON touch.
// A body that is refused must leave what it was read onto as it was.
#include "tools/ambx-bridge/http_requests.h"
#include "tools/ambx-bridge/scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    ambx::bridge::MoodRequest mood;
    if (!ambx::bridge::read_mood_request(body, mood).none() &&
        mood.priority != ambx::bridge::mood_default_priority)
        abort();
    const ambx::bridge::Settings before;
    ambx::bridge::Settings settings = before;
    if (!ambx::bridge::read_settings_change(body, settings).none() && !(settings == before))
        abort();
    ambx::bridge::EffectRun run;
    if (!ambx::bridge::read_effect_request(body, run).none() && run.kind != nullptr) abort();
    int64_t transition_ns = 77;
    if (!ambx::bridge::read_off_request(body, transition_ns).none() && transition_ns != 77) abort();
    int64_t sleep_ns = 77;
    if (!ambx::bridge::read_sleep_request(body, sleep_ns).none() && sleep_ns != 77) abort();
    std::string name = "kept";
    if (!ambx::bridge::read_scene_request(body, name).none() && name != "kept") abort();
    // A scene's line of the configuration file, from the same bytes.
    if (const auto scene = ambx::bridge::read_scene(body))
        if (ambx::bridge::read_scene(ambx::bridge::scene_text(*scene))->name != scene->name)
            abort();
    ambx::bridge::read_empty_request(body);
    return 0;
}
