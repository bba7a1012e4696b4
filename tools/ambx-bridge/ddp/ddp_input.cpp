/*
 * Carries DDP datagrams from the socket to the frames and the frames' colours to whoever asks for
 * offers. on_ready receives, take has each datagram read and hands its pixels to frames_, and
 * offer and describe look at the same slots by number. Drops of every kind end in say_dropped,
 * which decides whether to print. start must come first, since it opens the socket that on_ready
 * reads.
 */
#include "tools/ambx-bridge/ddp/ddp_input.h"

#include "tools/ambx-bridge/sockets.h"
#include "tools/ambx-bridge/udp_raw_input.h"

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

} // namespace

DdpInput::~DdpInput()
{
    if (fd_ >= 0) close(fd_);
}

bool DdpInput::start(const Endpoint &endpoint, Poller &poller)
{
    fd_ = open_udp_socket(endpoint);
    if (fd_ < 0) {
        fprintf(stderr, "ambx-bridge: cannot listen for DDP on UDP port %u: %s\n", endpoint.port,
                strerror(errno));
        return false;
    }
    // If watching fails the socket stays open in fd_, and the destructor closes it.
    return watch_or_say(poller, fd_, EPOLLIN, this, "the DDP socket");
}

// Without a shown frame in the slot, the caller's offer is left as it was.
bool DdpInput::offer(int slot, Offer &offer) const
{
    const DdpSender *sender = frames_.shown(slot);
    if (sender == nullptr) return false;
    offer.colours = sender->colours;
    offer.rank = udp_raw_rank;
    offer.live_since_ns = sender->shown_since_ns;
    offer.last_input_ns = sender->last_seen_ns;
    return true;
}

void DdpInput::describe(int slot, char *text, size_t size) const
{
    const DdpSender *sender = frames_.shown(slot);
    if (sender == nullptr) return;
    char peer[32];
    name_peer(sender->peer, peer, sizeof peer);
    snprintf(text, size, "DDP from %s", peer);
}

void DdpInput::on_ready(uint32_t, int64_t now_ns)
{
    uint8_t datagram[ddp_largest_datagram + 1]; // one more, to see an oversized one
    for (int i = 0; i < datagrams_per_round; ++i) {
        sockaddr_in sender{};
        // recvfrom overwrites the size with that of the address, so it is set again each time.
        socklen_t sender_size = sizeof sender;
        const ssize_t size = recvfrom(fd_, datagram, sizeof datagram, MSG_TRUNC,
                                      reinterpret_cast<sockaddr *>(&sender), &sender_size);
        if (size < 0) return;
        const size_t length = static_cast<size_t>(size);
        // MSG_TRUNC gives the datagram's true length, which may exceed the buffer; a span of that
        // length would read past its end.
        if (length > ddp_largest_datagram)
            say_dropped(sender, ddp_drop_text(DdpRead::past_frame), length, now_ns);
        else
            take(std::span<const uint8_t>(datagram, length), sender, now_ns);
    }
}

void DdpInput::take(std::span<const uint8_t> datagram, const sockaddr_in &sender, int64_t now_ns)
{
    const DdpReading reading = read_ddp_packet(datagram);
    if (reading.read == DdpRead::pixels) {
        // A held packet is as normal as a shown one; only a full table is worth a message.
        if (frames_.accept(sender, reading.pixels, now_ns) == DdpOutcome::no_room)
            say_dropped(sender, "more senders at once than are kept", datagram.size(), now_ns);
        return;
    }
    const char *why = ddp_drop_text(reading.read);
    if (why != nullptr) say_dropped(sender, why, datagram.size(), now_ns);
}

void DdpInput::say_dropped(const sockaddr_in &sender, const char *why, size_t size, int64_t now_ns)
{
    // The order matters: due also records the notice, so it is asked only when a message will
    // follow. The minute is per sender, not per reason, so a second kind of mistake within it goes
    // unsaid.
    if (!verbose_ || !notices_.due(sender, now_ns)) return;
    char peer[32];
    name_peer(sender, peer, sizeof peer);
    fprintf(stderr, "ambx-bridge: DDP from %s dropped (%zu bytes): %s\n", peer, size, why);
}

} // namespace ambx::bridge
