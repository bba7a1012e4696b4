#include "tools/ambx-bridge/artnet/artnet_input.h"

#include "tools/ambx-bridge/local_addresses.h"
#include "tools/ambx-bridge/sockets.h"

#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

constexpr char short_name[] = "ambx-bridge";
constexpr char long_name[] = "ambx-bridge: amBX lights from Art-Net";
// Per wake-up: a flood on this port leaves the other inputs their turn.
constexpr int datagrams_per_call = 16;

const char *fault_text(ArtnetFault fault)
{
    switch (fault) {
    case ArtnetFault::none: return "taken";
    case ArtnetFault::size: return "shorter than its header";
    case ArtnetFault::identifier: return "not Art-Net";
    case ArtnetFault::version: return "a protocol version older than 14";
    case ArtnetFault::length:
        return "a channel count of none, past 512 or other than the datagram's";
    }
    return "?";
}

// Other universes are not said: a desk sends all of its universes to every node.
const char *drop_text(E131Outcome outcome)
{
    switch (outcome) {
    case E131Outcome::late: return "late or repeated by its sequence number";
    case E131Outcome::no_room: return "more senders at once than are kept";
    case E131Outcome::taken:
    case E131Outcome::other_universe:
    case E131Outcome::preview:
    case E131Outcome::other_data:
    case E131Outcome::terminated: break;
    }
    return nullptr;
}

// The address of this machine that a datagram to `peer` leaves from: a
// broadcast came to no address in particular.
in_addr address_towards(const sockaddr_in &peer)
{
    in_addr address{};
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return address;
    sockaddr_in own{};
    socklen_t size = sizeof own;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&own), &size) == 0)
        address = own.sin_addr;
    close(fd);
    return address;
}

} // namespace

ArtnetInput::~ArtnetInput()
{
    if (broadcast_fd_ >= 0) close(broadcast_fd_);
}

bool ArtnetInput::start(const Endpoint &endpoint, Poller &poller)
{
    port_ = endpoint.port;
    if (!unicast_.start(endpoint, poller)) return false;
    if (endpoint.address.s_addr != htonl(INADDR_ANY)) return true;
    broadcast_fd_ = open_shared_udp_socket(endpoint);
    if (broadcast_fd_ < 0) {
        fprintf(stderr, "ambx-bridge: cannot take Art-Net broadcast on UDP port %u: %s\n",
                endpoint.port, strerror(errno));
        return false;
    }
    return watch_or_say(poller, broadcast_fd_, EPOLLIN, this, "the Art-Net broadcast socket");
}

bool ArtnetInput::offer(int, Offer &offer) const { return senders_.offer_winner(offer); }

void ArtnetInput::describe(int, char *text, size_t size) const
{
    senders_.describe_winner(text, size);
}

void ArtnetInput::on_ready(uint32_t, int64_t now_ns)
{
    read_datagrams(broadcast_fd_, in_addr{htonl(INADDR_ANY)}, now_ns);
}

void ArtnetInput::read_datagrams(int fd, in_addr address, int64_t now_ns)
{
    uint8_t datagram[artnet_largest_dmx + 1]; // one more, to see an oversized one
    for (int i = 0; i < datagrams_per_call; ++i) {
        sockaddr_in sender{};
        socklen_t sender_size = sizeof sender;
        const ssize_t size = recvfrom(fd, datagram, sizeof datagram, MSG_DONTWAIT | MSG_TRUNC,
                                      reinterpret_cast<sockaddr *>(&sender), &sender_size);
        if (size < 0) return;
        const size_t length = static_cast<size_t>(size);
        take(fd, address, std::span<const uint8_t>(datagram, std::min(length, sizeof datagram)),
             length, sender, now_ns);
    }
}

// An oversized datagram reaches here cut to one byte past the largest
// ArtDmx, which the reader then finds too long for its channel count.
void ArtnetInput::take(int fd, in_addr address, std::span<const uint8_t> datagram, size_t size,
                       const sockaddr_in &sender, int64_t now_ns)
{
    const ArtnetReading reading = read_artnet_packet(datagram);
    if (reading.fault != ArtnetFault::none) {
        say_dropped(sender, fault_text(reading.fault), size, now_ns);
        return;
    }
    switch (reading.kind) {
    case ArtnetKind::dmx: {
        const char *dropped = drop_text(senders_.accept_dmx(reading.dmx, sender, now_ns));
        if (dropped != nullptr) say_dropped(sender, dropped, size, now_ns);
        return;
    }
    case ArtnetKind::poll: answer_poll(fd, address, sender); return;
    case ArtnetKind::poll_reply:
        if (!own_reply(datagram)) senders_.learn_name(sender.sin_addr, reading.short_name);
        return;
    case ArtnetKind::other: return;
    }
}

// To the poller's own port: a console binds the Art-Net port and polls from
// it, a tool may poll from any port. A console on this machine that shares
// the port would never get a reply sent to it, since this machine's own
// socket of that address takes it first: such a reply goes to its network's
// broadcast, which every program of the port gets. A reply that cannot go is
// not retried: the console polls again within seconds.
void ArtnetInput::answer_poll(int fd, in_addr address, const sockaddr_in &poller)
{
    ArtnetNode node;
    node.address = address.s_addr == htonl(INADDR_ANY) ? address_towards(poller) : address;
    node.port_address = port_address_;
    node.short_name = short_name;
    node.long_name = long_name;
    reply_ = artnet_poll_reply(node);
    sockaddr_in to = poller;
    if (ntohs(poller.sin_port) == port_ && unicast_.takes(poller.sin_addr)) {
        const int yes = 1;
        to.sin_addr = directed_broadcast(poller.sin_addr);
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    }
    sendto(fd, reply_.data(), reply_.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&to),
           sizeof to);
}

bool ArtnetInput::own_reply(std::span<const uint8_t> datagram) const
{
    return std::equal(datagram.begin(), datagram.end(), reply_.begin(), reply_.end());
}

void ArtnetInput::say_dropped(const sockaddr_in &sender, const char *why, size_t size,
                              int64_t now_ns)
{
    if (!verbose_ || !notices_.due(sender, now_ns)) return;
    char peer[32];
    name_peer(sender, peer, sizeof peer);
    fprintf(stderr, "ambx-bridge: Art-Net from %s dropped (%zu bytes): %s\n", peer, size, why);
}

} // namespace ambx::bridge
