// Feeds arbitrary bytes as one line of Hyperion's JSON API, so that the
// sanitizers see every byte that the reader and cJSON touch. What is read
// holds to its ranges, and the reply, which echoes the client's words, stays
// one line: a client cannot make the bridge say a line of its own.
#include "tools/ambx-bridge/hyperion_json/hyperion_replies.h"
#include "tools/ambx-bridge/hyperion_json/hyperion_request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ambx::bridge;

namespace {

bool within_ranges(const HyperionRequest &read)
{
    switch (read.command) {
    case HyperionCommand::color:
        return !read.leds.empty() && read.leds.size() % 3 == 0 &&
               read.priority >= hyperion_lowest_priority &&
               read.priority <= hyperion_highest_priority && read.duration_ms >= 0;
    case HyperionCommand::effect: return read.effect != nullptr;
    case HyperionCommand::adjustment: return read.brightness >= 0 && read.brightness <= 100;
    default: return read.command != HyperionCommand::unknown;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    const HyperionRequest read = read_hyperion_request(line);
    if (read.error.empty() && !within_ranges(read)) abort();
    const std::string reply = hyperion_reply(read, read.error);
    if (reply.find('\n') != reply.size() - 1) abort();
    return 0;
}
