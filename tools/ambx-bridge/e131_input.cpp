#include "tools/ambx-bridge/e131_input.h"

#include "frames/clock.h"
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

// Often enough that multicast comes soon after the network, seldom enough
// to cost nothing while it never does.
constexpr int64_t join_retry_ns = 3'000'000'000;

void name_group(in_addr group, char (&name)[INET_ADDRSTRLEN])
{
    inet_ntop(AF_INET, &group, name, sizeof name);
}

const char *fault_text(E131Fault fault)
{
    switch (fault) {
    case E131Fault::none: return "taken";
    case E131Fault::size: return "shorter than a header or longer than 512 slots";
    case E131Fault::root_layer: return "a wrong root layer";
    case E131Fault::framing_layer: return "a wrong framing layer";
    case E131Fault::dmp_layer: return "a wrong DMP layer";
    }
    return "?";
}

// Other universes and other start codes are not said: a sender of many
// universes, or of per-channel priorities beside the levels, sends them all
// the time and rightly.
const char *drop_text(E131Outcome outcome)
{
    switch (outcome) {
    case E131Outcome::preview: return "preview data, not for the lights";
    case E131Outcome::late: return "late or repeated by its sequence number";
    case E131Outcome::no_room: return "more senders at once than are kept";
    case E131Outcome::taken:
    case E131Outcome::other_universe:
    case E131Outcome::other_data:
    case E131Outcome::terminated: break;
    }
    return nullptr;
}

} // namespace

// Universe 258 is 0x0102, which gives 239.255.1.2.
in_addr e131_multicast_group(uint16_t universe) { return in_addr{htonl(0xEFFF0000u | universe)}; }

E131Input::~E131Input()
{
    if (group_.fd >= 0) close(group_.fd);
}

bool E131Input::start(const Endpoint &endpoint, Poller &poller)
{
    poller_ = &poller;
    port_ = endpoint.port;
    interface_ = endpoint.address;
    for (int i = 0; i < datagrams_per_call; ++i) {
        buffers_[i] = {datagrams_[i].data(), datagrams_[i].size()};
        messages_[i].msg_hdr.msg_iov = &buffers_[i];
        messages_[i].msg_hdr.msg_iovlen = 1;
        messages_[i].msg_hdr.msg_name = &senders_[i];
    }
    if (!unicast_.start(endpoint, poller)) return false;
    group_.input = this;
    if (!join_group(frames::monotonic_ns())) {
        char name[INET_ADDRSTRLEN];
        name_group(e131_multicast_group(universe_), name);
        fprintf(stderr,
                "ambx-bridge: cannot join the E1.31 group %s (%s); unicast only until it can\n",
                name, strerror(errno));
    }
    return true;
}

void E131Input::advance(int64_t now_ns)
{
    sources_.forget_silent(now_ns);
    // The time is tested first, so a join is tried only when due; a success moves the due time to
    // never, and the message below appears once.
    if (now_ns < next_join_ns_ || !join_group(now_ns)) return;
    char name[INET_ADDRSTRLEN];
    name_group(e131_multicast_group(universe_), name);
    fprintf(stderr, "ambx-bridge: joined the E1.31 group %s\n", name);
}

int64_t E131Input::next_change_ns() const
{
    return std::min(sources_.next_loss_ns(), next_join_ns_);
}

// The group's socket is made anew for each try, so that a try that failed
// half way leaves nothing behind.
bool E131Input::join_group(int64_t now_ns)
{
    const in_addr group = e131_multicast_group(universe_);
    group_.fd = open_shared_udp_socket(Endpoint{true, group, port_});
    const bool joined = group_.fd >= 0 && join_multicast_group(group_.fd, group, interface_) &&
                        poller_->watch(group_.fd, EPOLLIN, &group_);
    if (!joined && group_.fd >= 0) {
        const int error = errno;
        close(group_.fd);
        group_.fd = -1;
        errno = error;
    }
    next_join_ns_ = joined ? frames::never : now_ns + join_retry_ns;
    return joined;
}

bool E131Input::offer(int, Offer &offer) const { return sources_.offer_winner(offer); }

void E131Input::describe(int, char *text, size_t size) const
{
    const E131Source *winner = sources_.winner();
    if (winner == nullptr) return;
    snprintf(text, size, "E1.31 source \"%s\", universe %u, priority %u", winner->name, universe_,
             winner->priority);
}

void E131Input::Socket::on_ready(uint32_t, int64_t now_ns) { input->receive(fd, now_ns); }

void E131Input::read_datagrams(int fd, in_addr, int64_t now_ns) { receive(fd, now_ns); }

// One call takes every datagram that waits, up to a batch: reading until
// the socket says it is empty would cost a second call for each datagram
// of a sender that sends one at a time.
void E131Input::receive(int fd, int64_t now_ns)
{
    // The kernel shortens each name length to the address it wrote.
    for (mmsghdr &message : messages_) message.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    // MSG_TRUNC: an oversized datagram's length is its own, not the buffer's.
    const int count =
        recvmmsg(fd, messages_.data(), datagrams_per_call, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    for (int i = 0; i < count; ++i)
        take(messages_[i].msg_len, senders_[i], now_ns, datagrams_[i].data());
}

void E131Input::take(size_t size, const sockaddr_in &sender, int64_t now_ns,
                     const uint8_t *datagram)
{
    const E131Reading reading = size > e131_largest_packet
                                    ? E131Reading{E131Fault::size, {}}
                                    : read_e131_packet(std::span<const uint8_t>(datagram, size));
    if (reading.fault != E131Fault::none) {
        say_dropped(sender, fault_text(reading.fault), size, now_ns);
        return;
    }
    const char *dropped = drop_text(sources_.accept_packet(reading.packet, now_ns));
    if (dropped != nullptr) say_dropped(sender, dropped, size, now_ns);
}

void E131Input::say_dropped(const sockaddr_in &sender, const char *why, size_t size, int64_t now_ns)
{
    if (!verbose_ || !notices_.due(sender, now_ns)) return;
    char peer[32];
    name_peer(sender, peer, sizeof peer);
    fprintf(stderr, "ambx-bridge: E1.31 from %s dropped (%zu bytes): %s\n", peer, size, why);
}

} // namespace ambx::bridge
