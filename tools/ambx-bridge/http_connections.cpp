/*
 * Keeps the list of open connections and marks at most one to make way for each newcomer. The
 * marked place stays listed until close, but no longer counts.
 */
#include "tools/ambx-bridge/http_connections.h"

namespace ambx::bridge {

ConnectionBook::Place &ConnectionBook::open(const PeerAddress &address, int fd, int64_t now_ns,
                                            Place *&leaving)
{
    // The newcomer is added before counting, hence the > tests: with two allowed per address, a
    // third gives 3 and one must go. Being idle, it can be chosen itself.
    Place &fresh = places_.emplace_back(Place{address, fd, now_ns});
    leaving = nullptr;
    if (staying(&address) > most_per_address_)
        leaving = longest_waiting(&address);
    else if (staying(nullptr) > most_)
        leaving = longest_waiting(nullptr);
    if (leaving != nullptr) leaving->leaving = true;
    return fresh;
}

void ConnectionBook::close(const Place &place)
{
    // Compared by identity, since several places may share an address.
    places_.remove_if([&](const Place &p) { return &p == &place; });
}

unsigned ConnectionBook::staying(const PeerAddress *of) const
{
    unsigned count = 0;
    for (const Place &place : places_)
        if (!place.leaving && (of == nullptr || place.address == *of)) ++count;
    return count;
}

ConnectionBook::Place *ConnectionBook::longest_waiting(const PeerAddress *of)
{
    Place *found = nullptr;
    for (Place &place : places_)
        if (!place.leaving && !place.busy && (of == nullptr || place.address == *of) &&
            (found == nullptr || place.waiting_since_ns < found->waiting_since_ns))
            found = &place;
    return found;
}

} // namespace ambx::bridge
