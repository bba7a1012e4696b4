/*
 * Remembers the latest notice per sender in a small table, where unused entries, at time 0, are
 * the first to be filled.
 */
#include "tools/ambx-bridge/drop_notices.h"

namespace ambx::bridge {
namespace {

bool same_sender(const sockaddr_in &a, const sockaddr_in &b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

bool DropNotices::due(const sockaddr_in &sender, int64_t now_ns)
{
    Said *known = nullptr;
    Said *oldest = &said_[0];
    for (Said &said : said_) {
        if (same_sender(said.sender, sender)) known = &said;
        if (said.at_ns < oldest->at_ns) oldest = &said;
    }
    // A refusal leaves the time alone, so a steady stream of mistakes is still said every minute.
    if (known != nullptr && now_ns - known->at_ns < say_again_after_ns) return false;
    *(known != nullptr ? known : oldest) = {sender, now_ns};
    return true;
}

} // namespace ambx::bridge
