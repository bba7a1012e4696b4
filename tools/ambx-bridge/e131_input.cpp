#include "tools/ambx-bridge/e131_input.h"

#include "tools/ambx-bridge/sockets.h"

#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

// Per wake-up: a flood on this port leaves the other inputs their turn.
constexpr int datagrams_per_round = 64;
constexpr int highest_e131_priority = 200;

} // namespace

in_addr e131_multicast_group(uint16_t universe) { return in_addr{htonl(0xEFFF0000u | universe)}; }

E131Input::~E131Input()
{
    if (fd_ >= 0) close(fd_);
}

bool E131Input::start(const Endpoint &endpoint, Poller &poller)
{
    const Endpoint every_address{true, in_addr{htonl(INADDR_ANY)}, endpoint.port};
    fd_ = open_udp_socket(every_address);
    if (fd_ < 0) {
        fprintf(stderr, "ambx-bridge: cannot listen for E1.31 on UDP port %u: %s\n", endpoint.port,
                strerror(errno));
        return false;
    }
    const in_addr group = e131_multicast_group(universe_);
    if (!join_multicast_group(fd_, group, endpoint.address)) {
        char name[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &group, name, sizeof name);
        fprintf(stderr, "ambx-bridge: cannot join the E1.31 group %s (%s); unicast only\n", name,
                strerror(errno));
    }
    return poller.watch(fd_, EPOLLIN, this);
}

bool E131Input::offer(int, Offer &offer) const
{
    const E131Source *winner = sources_.winner();
    if (winner == nullptr) return false;
    offer.colours = winner->colours;
    offer.rank = highest_e131_priority - winner->priority;
    offer.live_since_ns = winner->first_seen_ns;
    offer.last_input_ns = winner->last_seen_ns;
    return true;
}

void E131Input::describe(int, char *text, size_t size) const
{
    const E131Source *winner = sources_.winner();
    if (winner == nullptr) return;
    snprintf(text, size, "E1.31 source \"%s\", universe %u, priority %u", winner->name, universe_,
             winner->priority);
}

void E131Input::on_ready(uint32_t, int64_t now_ns)
{
    uint8_t datagram[e131_largest_packet + 1]; // one more, to see an oversized one
    for (int i = 0; i < datagrams_per_round; ++i) {
        const ssize_t size = recv(fd_, datagram, sizeof datagram, MSG_TRUNC);
        if (size < 0) return;
        if (static_cast<size_t>(size) > e131_largest_packet) continue;
        const E131Reading reading =
            read_e131_packet(std::span<const uint8_t>(datagram, static_cast<size_t>(size)));
        if (reading.fault == E131Fault::none) sources_.take(reading.packet, now_ns);
    }
}

} // namespace ambx::bridge
