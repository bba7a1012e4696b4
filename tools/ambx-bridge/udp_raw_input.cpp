#include "tools/ambx-bridge/udp_raw_input.h"

#include "tools/ambx-bridge/sockets.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

constexpr int datagrams_per_round = 64;

} // namespace

UdpRawInput::~UdpRawInput()
{
    if (fd_ >= 0) close(fd_);
}

bool UdpRawInput::start(const Endpoint &endpoint, Poller &poller)
{
    fd_ = open_udp_socket(endpoint);
    if (fd_ < 0) {
        fprintf(stderr, "ambx-bridge: cannot listen for raw UDP on port %u: %s\n", endpoint.port,
                strerror(errno));
        return false;
    }
    return poller.watch(fd_, EPOLLIN, this);
}

void UdpRawInput::advance(int64_t now_ns)
{
    if (live_ && now_ns - last_ns_ >= udp_raw_silence_ns) live_ = false;
}

int64_t UdpRawInput::next_change_ns() const
{
    return live_ ? last_ns_ + udp_raw_silence_ns : no_deadline;
}

bool UdpRawInput::offer(int, Offer &offer) const
{
    if (!live_) return false;
    offer.colours = colours_;
    offer.rank = udp_raw_rank;
    offer.live_since_ns = live_since_ns_;
    offer.last_input_ns = last_ns_;
    return true;
}

void UdpRawInput::describe(int, char *text, size_t size) const
{
    char peer[32];
    name_peer(sender_, peer, sizeof peer);
    snprintf(text, size, "raw UDP from %s", peer);
}

void UdpRawInput::on_ready(uint32_t, int64_t now_ns)
{
    uint8_t datagram[3 * udp_raw_most_leds + 1]; // one more, to see an oversized one
    for (int i = 0; i < datagrams_per_round; ++i) {
        sockaddr_in sender{};
        socklen_t sender_size = sizeof sender;
        const ssize_t size = recvfrom(fd_, datagram, sizeof datagram, MSG_TRUNC,
                                      reinterpret_cast<sockaddr *>(&sender), &sender_size);
        if (size < 0) return;
        if (static_cast<size_t>(size) > sizeof datagram) continue;
        const auto colours = colours_from_leds(
            std::span<const uint8_t>(datagram, static_cast<size_t>(size)), groups_);
        if (!colours) continue;
        if (!live_) live_since_ns_ = now_ns;
        live_ = true;
        last_ns_ = now_ns;
        sender_ = sender;
        colours_ = *colours;
    }
}

} // namespace ambx::bridge
