// Who keeps a place among the HTTP connections. A connection that waits for
// a whole request, silent or trickling it, keeps its place only until a
// newcomer needs one: once its address, or all addresses together, hold as
// many as they may, the connection that has waited longest makes way, and
// when every place is busy with a request the newcomer is the one turned
// away. So idle sockets and slow senders never lock the page out, from
// another address or from the person's own, and a request under way is
// never cut.
#pragma once

#include <array>
#include <cstdint>
#include <list>

namespace ambx::bridge {

struct PeerAddress {
    std::array<uint8_t, 16> bytes{}; // an IPv4 address in the first four
    bool ipv6 = false;

    bool operator==(const PeerAddress &) const = default;
};

class ConnectionBook {
  public:
    struct Place {
        PeerAddress address;
        int fd = -1;
        int64_t waiting_since_ns = 0;
        bool busy = false;    // a request is being read or answered
        bool leaving = false; // made way, not closed yet
    };

    ConnectionBook(unsigned most, unsigned most_per_address)
        : most_(most), most_per_address_(most_per_address)
    {
    }

    // The newcomer's place. `leaving` is the place that must make way for
    // it, the newcomer's own when every other is busy, or null.
    Place &open(const PeerAddress &address, int fd, int64_t now_ns, Place *&leaving);
    void close(const Place &place);
    static void begin_request(Place &place) { place.busy = true; }
    static void end_request(Place &place, int64_t now_ns)
    {
        place.busy = false;
        place.waiting_since_ns = now_ns;
    }

  private:
    // Null: of every address.
    unsigned staying(const PeerAddress *of) const;
    Place *longest_waiting(const PeerAddress *of);

    unsigned most_;
    unsigned most_per_address_;
    std::list<Place> places_; // oldest first
};

} // namespace ambx::bridge
