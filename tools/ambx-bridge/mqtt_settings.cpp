/*
 * Takes the --mqtt value apart and checks, or makes up, the names that the MQTT input goes by at
 * its broker.
 */
#include "tools/ambx-bridge/mqtt_settings.h"

#include "parsing/arguments.h"

#include <unistd.h>

#include <algorithm>

namespace ambx::bridge {
namespace {

constexpr size_t longest_id = 64;

bool id_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

bool read_broker(std::string_view text, MqttSettings &settings)
{
    std::string_view user;
    // The last '@' counts, so a user name may itself hold one: a@b@host gives the user a@b.
    if (const size_t at = text.rfind('@'); at != std::string_view::npos) {
        user = text.substr(0, at);
        text.remove_prefix(at + 1);
        if (user.empty()) return false;
    }
    uint16_t port = 0;
    if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // From 1, so that an explicit 0 is refused and 0 keeps meaning that no port was given.
        const auto number = parsing::parse_number(text.substr(colon + 1), 1, 65535);
        if (!number) return false;
        port = static_cast<uint16_t>(*number);
        text = text.substr(0, colon);
    }
    if (text.empty()) return false;
    // Written only once every part has passed, so a refused text leaves settings as it was.
    settings.on = true;
    settings.user = user;
    settings.host = text;
    settings.port = port;
    return true;
}

bool valid_mqtt_id(std::string_view id)
{
    return !id.empty() && id.size() <= longest_id &&
           std::all_of(id.begin(), id.end(), id_character);
}

bool valid_mqtt_prefix(std::string_view prefix)
{
    return !prefix.empty() && prefix.find_first_of("+#") == std::string_view::npos;
}

std::string default_mqtt_id()
{
    // The last byte is kept back from gethostname() and stays zero, which ends the loop even for a
    // name cut short.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string id = "ambx-";
    for (const char *c = host; *c != '\0' && *c != '.' && id.size() < longest_id; ++c)
        id += id_character(*c) ? *c : '_';
    return id;
}

} // namespace ambx::bridge
