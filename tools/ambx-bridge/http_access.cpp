#include "tools/ambx-bridge/http_access.h"

#include "tools/ambx-bridge/config_file.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool same_letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "application/json", with parameters such as a charset or without.
bool is_json(std::string_view content_type)
{
    return same_letters(trimmed(content_type.substr(0, content_type.find(';'))),
                        "application/json");
}

// A page served here posts with its own origin; a page of any other origin,
// or of none ("null"), is refused.
bool origin_is_foreign(std::string_view origin, std::string_view host)
{
    if (origin.empty()) return false;
    constexpr std::string_view scheme = "http://";
    return !(origin.starts_with(scheme) && same_letters(origin.substr(scheme.size()), host));
}

} // namespace

std::optional<std::string> read_token_file(const char *path)
{
    // Unlike a settings file, a missing token file is an error.
    const std::optional<std::string> text =
        access(path, R_OK) == 0 ? read_config_file(path) : std::nullopt;
    if (!text) {
        fprintf(stderr, "ambx-bridge: cannot read the token in %s: %s\n", path, strerror(errno));
        return std::nullopt;
    }
    const size_t first = text->find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        fprintf(stderr, "ambx-bridge: %s holds no token\n", path);
        return std::nullopt;
    }
    return text->substr(first, text->find_last_not_of(" \t\r\n") - first + 1);
}

Refusal AccessRules::judge(const ChangeRequest &request) const
{
    if (Refusal refusal = judge_sender(request); refusal.status != 0) return refusal;
    if (origin_is_foreign(request.origin, request.host))
        return {403, "changes are not taken from pages of another origin"};
    if (!is_json(request.content_type))
        return {415, "a change takes a body of Content-Type: application/json"};
    return {};
}

Refusal AccessRules::judge_sender(const ChangeRequest &request) const
{
    if (request.from_loopback) return {};
    if (token_.empty())
        return {403, "changes are taken from this machine only; start ambx-bridge with "
                     "--http-token FILE to take them from elsewhere with that token"};
    if (!holds_token(request.authorization))
        return {401, "a change from another machine needs Authorization: Bearer TOKEN"};
    return {};
}

// Every byte of the token is compared whatever the first difference, so
// that the time of a refusal does not tell how much of a guess was right.
bool AccessRules::holds_token(std::string_view authorization) const
{
    constexpr std::string_view scheme = "Bearer ";
    if (authorization.size() < scheme.size() ||
        !same_letters(authorization.substr(0, scheme.size()), scheme))
        return false;
    const std::string_view given = authorization.substr(scheme.size());
    unsigned char difference = given.size() == token_.size() ? 0 : 1;
    for (size_t i = 0; i < token_.size(); ++i)
        difference |= static_cast<unsigned char>(token_[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0;
}

} // namespace ambx::bridge
