// When to say that a sender's datagram was dropped. A sender that gets its
// format wrong sends the same mistake many times a second: once a minute per
// sender tells what is wrong without flooding the log.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>

namespace ambx::bridge {

class DropNotices {
  public:
    static constexpr int64_t say_again_after_ns = 60'000'000'000;

    // True when a drop from `sender` is to be said now; the notice is then
    // counted as given.
    bool due(const sockaddr_in &sender, int64_t now_ns);

  private:
    struct Said {
        sockaddr_in sender{};
        int64_t at_ns = 0;
    };

    // A few senders at once are many; past them the one said longest ago
    // makes room.
    std::array<Said, 8> said_{};
};

} // namespace ambx::bridge
