// Who may change what the lights show. Reading is open to all; a change
// comes from this machine, or from elsewhere with the token that the owner
// gave the bridge. A browser never changes anything for another site: a
// change must be JSON, which a cross-site form cannot send, and must not
// come from a page of another origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambx::bridge {

struct ChangeRequest {
    bool from_loopback = false;
    std::string_view authorization; // each empty when the header is absent
    std::string_view content_type;
    std::string_view origin;
    std::string_view host; // already one that the server answers to (http_hosts.h)
};

struct Refusal {
    unsigned status = 0; // 0: allowed
    std::string message;
};

// The token of --http-token: the file's text without the blanks and line
// ends around it; nullopt, with the message printed, when it cannot be read
// or holds none.
std::optional<std::string> read_token_file(const char *path);

class AccessRules {
  public:
    // An empty token: changes from loopback only.
    explicit AccessRules(std::string token = {}) : token_(std::move(token)) {}

    Refusal judge(const ChangeRequest &request) const;

  private:
    Refusal judge_sender(const ChangeRequest &request) const;
    bool holds_token(std::string_view authorization) const;

    std::string token_;
};

} // namespace ambx::bridge
