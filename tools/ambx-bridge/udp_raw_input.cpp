/*
 * Receives raw LED datagrams on one UDP socket and offers the colours of the latest good one as a
 * single sender. The poller calls on_ready, which paints the LED strip, reduces it to the light
 * colours and notes the time; advance ends the sender once its silence has run out, and
 * next_change_ns says when that will be. All senders share the one slot, so whoever sent last is
 * the one named and shown.
 */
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

// Bounds the work of one on_ready call, so that a flood of datagrams cannot keep the loop from its
// other work.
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
    return watch_or_say(poller, fd_, EPOLLIN, this, "the raw UDP socket");
}

void UdpRawInput::advance(int64_t now_ns)
{
    // The comparison is >= so that a wake-up at exactly next_change_ns() ends the sender; with >
    // it would still be live at that moment.
    if (live_ && silence_ns_ != udp_raw_never_lost && now_ns - last_ns_ >= silence_ns_)
        live_ = false;
}

int64_t UdpRawInput::next_change_ns() const
{
    // The test comes before the sum, so that udp_raw_never_lost is not added to a time.
    if (!live_ || silence_ns_ == udp_raw_never_lost) return frames::never;
    return last_ns_ + silence_ns_;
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
    uint8_t datagram[udp_raw_largest_datagram + 1]; // one more, to see an oversized one
    for (int i = 0; i < datagrams_per_round; ++i) {
        sockaddr_in sender{};
        socklen_t sender_size = sizeof sender;
        const ssize_t size = recvfrom(fd_, datagram, sizeof datagram, MSG_TRUNC,
                                      reinterpret_cast<sockaddr *>(&sender), &sender_size);
        // On this non-blocking socket an empty queue also ends up here, which is the usual way out
        // of the loop.
        if (size < 0) return;
        const size_t length = static_cast<size_t>(size);
        // MSG_TRUNC makes recvfrom return the datagram's full length, even beyond the buffer. The
        // length must therefore be checked before the span is made, or the span would reach past
        // the array.
        const RawDatagram read =
            length > udp_raw_largest_datagram
                ? RawDatagram{RawFault::too_many_leds}
                : paint_leds(std::span<const uint8_t>(datagram, length), strip_);
        // A dropped datagram does not renew last_ns_, so a sender of nothing but faulty ones still
        // falls silent.
        if (read.fault != RawFault::none) {
            if (verbose_) say_dropped(sender, read.fault, length, now_ns);
            continue;
        }
        // Set only when the sender goes from silent to live, so it has to come before live_ is
        // set.
        if (!live_) live_since_ns_ = now_ns;
        live_ = true;
        last_ns_ = now_ns;
        silence_ns_ = read.silence_ns;
        sender_ = sender;
        // The strip is a member and outlives the datagram, so the groups are worked out from the
        // strip as a whole.
        colours_ = colours_of_strip(strip_, groups_);
    }
}

void UdpRawInput::say_dropped(const sockaddr_in &sender, RawFault fault, size_t size,
                              int64_t now_ns)
{
    if (!notices_.due(sender, now_ns)) return;
    char peer[32];
    name_peer(sender, peer, sizeof peer);
    fprintf(stderr, "ambx-bridge: raw UDP from %s dropped (%zu bytes): %s\n", peer, size,
            fault_text(fault));
}

} // namespace ambx::bridge
