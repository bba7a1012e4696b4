#include "tools/ambx-bridge/light_server_input.h"

#include "tools/ambx-bridge/sockets.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

// Per wake-up, so that one busy client or a flood of connections leaves the
// other inputs their turn.
constexpr int accepts_per_round = 64;
constexpr int reads_per_round = 8;

} // namespace

LightServerInput::LightServerInput() : clients_(new Client[most_clients])
{
    for (int i = 0; i < most_clients; ++i) clients_[i].server = this;
}

LightServerInput::~LightServerInput()
{
    for (int i = 0; i < most_clients; ++i)
        if (clients_[i].fd >= 0) close(clients_[i].fd);
    if (listener_ >= 0) close(listener_);
}

bool LightServerInput::start(const Endpoint &endpoint, Poller &poller)
{
    poller_ = &poller;
    listener_ = open_tcp_listener(endpoint);
    if (listener_ < 0) {
        fprintf(stderr, "ambx-bridge: cannot listen for light-server clients on TCP port %u: %s\n",
                endpoint.port, strerror(errno));
        return false;
    }
    return poller.watch(listener_, EPOLLIN, this);
}

bool LightServerInput::offer(int slot, Offer &offer) const
{
    const Client &client = clients_[slot];
    if (client.fd < 0 || !client.session.offers_colours()) return false;
    offer.colours = client.session.colours();
    offer.rank = client.session.priority();
    offer.live_since_ns = client.connected_ns;
    offer.last_input_ns = client.last_input_ns;
    return true;
}

void LightServerInput::describe(int slot, char *text, size_t size) const
{
    char peer[32];
    name_peer(clients_[slot].peer, peer, sizeof peer);
    snprintf(text, size, "light-server client %s, priority %d", peer,
             clients_[slot].session.priority());
}

void LightServerInput::on_ready(uint32_t, int64_t now_ns)
{
    for (int i = 0; i < accepts_per_round; ++i) {
        sockaddr_in peer{};
        socklen_t peer_size = sizeof peer;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr *>(&peer), &peer_size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        accept_one(fd, peer, now_ns);
    }
}

void LightServerInput::accept_one(int fd, const sockaddr_in &peer, int64_t now_ns)
{
    for (int i = 0; i < most_clients; ++i) {
        Client &client = clients_[i];
        if (client.fd >= 0) continue;
        if (!poller_->watch(fd, EPOLLIN, &client)) break;
        client.fd = fd;
        client.peer = peer;
        client.connected_ns = now_ns;
        client.last_input_ns = now_ns;
        client.waits_to_send = false;
        client.session = LightServerSession{};
        return;
    }
    close(fd);
}

void LightServerInput::end(Client &client)
{
    poller_->forget(client.fd);
    close(client.fd);
    client.fd = -1;
}

// A closed slot may still have an event in the round that closed it.
void LightServerInput::Client::on_ready(uint32_t events, int64_t now_ns)
{
    if (fd < 0) return;
    if ((events & EPOLLIN) != 0) last_input_ns = now_ns;
    const bool goes_on = (events & EPOLLIN) != 0    ? receive() && send_replies()
                         : (events & EPOLLOUT) != 0 ? send_replies()
                                                    : false;
    if (!goes_on) server->end(*this);
}

bool LightServerInput::Client::receive()
{
    char bytes[LightServerSession::line_limit];
    for (int i = 0; i < reads_per_round; ++i) {
        const ssize_t count = recv(fd, bytes, sizeof bytes, 0);
        if (count == 0) return false;
        if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (!session.take(std::span<const char>(bytes, static_cast<size_t>(count)))) return false;
    }
    return true;
}

// What the socket does not take now waits in the session's bounded buffer;
// a client that never reads fills it, and the session then ends it.
bool LightServerInput::Client::send_replies()
{
    const std::string_view replies = session.replies();
    if (!replies.empty()) {
        const ssize_t sent = send(fd, replies.data(), replies.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (sent > 0) session.replies_sent(static_cast<size_t>(sent));
    }
    const bool must_wait = !session.replies().empty();
    if (must_wait != waits_to_send) {
        waits_to_send = must_wait;
        return server->poller_->change(fd, must_wait ? EPOLLIN | EPOLLOUT : EPOLLIN, this);
    }
    return true;
}

} // namespace ambx::bridge
