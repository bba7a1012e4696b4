/*
 * Serves light-server clients over TCP from a fixed array of slots, all driven by the events of
 * one poller. A readable listener leads to accept_one(), which gives the connection a slot or
 * closes it; events on a slot's socket then go to its Client, which feeds the bytes to its session
 * and sends the replies the session has gathered. Client methods do not close themselves: they
 * return a reason, and on_ready() turns it into a drop. What depends on time happens in advance(),
 * and next_change_ns() names the earliest moment it has work. start() comes first, since it stores
 * the poller.
 */
#include "tools/ambx-bridge/light_server_input.h"

#include "tools/ambx-bridge/newcomer_slot.h"
#include "tools/ambx-bridge/sockets.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

// Per wake-up, so that one busy client leaves the other inputs their turn.
constexpr int reads_per_round = 8;

// EINTR counts too: an interrupted call is left to the next event instead of ending the client.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

} // namespace

LightServerInput::LightServerInput(const LightServerSettings &settings)
    : settings_(settings), clients_(new Client[most_clients])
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
    // Only the address is kept, so the poller must stay alive as long as this input takes events
    // or advances.
    poller_ = &poller;
    listener_ = open_tcp_listener(endpoint);
    if (listener_ < 0) {
        fprintf(stderr, "ambx-bridge: cannot listen for light-server clients on TCP port %u: %s\n",
                endpoint.port, strerror(errno));
        return false;
    }
    listening_ = true;
    return watch_or_say(poller, listener_, EPOLLIN, this, "the light server's socket");
}

// Level-triggered: a listener not watched leaves its connections queued.
void LightServerInput::listen(bool on)
{
    // Off asks for no events but keeps the socket registered, so turning it on again is the same
    // call.
    listening_ = on;
    if (!poller_->change(listener_, on ? uint32_t{EPOLLIN} : 0u, this))
        fprintf(stderr, "ambx-bridge: the event loop refused the light server's listener: %s\n",
                strerror(errno));
}

void LightServerInput::advance(int64_t now_ns)
{
    // Only the watching resumes here; on_ready() refills the accept budget, as the window has
    // ended by then.
    if (!listening_ && now_ns >= window_ends_ns_) listen(true);
    for (int i = 0; i < most_clients; ++i) {
        Client &client = clients_[i];
        if (client.fd < 0 || now_ns < client.deadline_ns(settings_)) continue;
        // A finished client is due at once, at finished_ns. The first pass only marks it, so that
        // offer() can still give its last colours; a later pass ends it, at once if no replies
        // wait, otherwise 5 s after it finished.
        if (client.finished) {
            if (!client.shown_since_finish) {
                client.shown_since_finish = true; // shown by this round's choice
                continue;
            }
            if (settings_.verbose) {
                char peer[32];
                name_peer(client.peer, peer, sizeof peer);
                fprintf(stderr, "ambx-bridge: light-server client %s left\n", peer);
            }
            end(client);
        } else if (client.line_began_ns != frames::never &&
                   now_ns - client.line_began_ns >= line_time_ns) {
            drop(client, "a line still unfinished 5 s after its first byte");
        } else {
            drop(client, "silent for longer than --client-timeout");
        }
    }
}

int64_t LightServerInput::next_change_ns() const
{
    // The window's end matters only while the listener is off; with it on, a new connection wakes
    // the loop by itself.
    int64_t next = listening_ ? frames::never : window_ends_ns_;
    for (int i = 0; i < most_clients; ++i)
        if (clients_[i].fd >= 0) next = std::min(next, clients_[i].deadline_ns(settings_));
    return next;
}

bool LightServerInput::offer(int slot, Offer &offer) const
{
    const Client &client = clients_[slot];
    if (client.fd < 0 || !client.session.offers_colours()) return false;
    offer.colours = client.session.colours();
    offer.rank = client.session.priority();
    offer.live_since_ns = client.connected_ns;
    // Any received bytes renew this, a ping as much as a colour.
    offer.last_input_ns = client.heard_ns;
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
    // A window opens at the first event after the last one ended, not on a fixed grid. An event at
    // 100 ms opens one until 162.5 ms; if the sixteenth connection is taken at 110 ms, the
    // listener stays off for the remaining 52.5 ms.
    if (now_ns >= window_ends_ns_) {
        window_ends_ns_ = now_ns + accept_window_ns;
        accepts_left_ = accepts_per_window;
    }
    for (; accepts_left_ > 0; --accepts_left_) {
        sockaddr_in peer{};
        socklen_t peer_size = sizeof peer;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr *>(&peer), &peer_size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        // An empty queue returns before the decrement, so the rest of the budget serves later
        // events in the same window.
        if (fd < 0) return;
        accept_one(fd, peer, now_ns);
    }
    listen(false);
}

// Takes over fd: on return it is either in a slot or closed.
void LightServerInput::accept_one(int fd, const sockaddr_in &peer, int64_t now_ns)
{
    Client *room = room_for_newcomer();
    if (room == nullptr) {
        refuse(fd, peer);
        return;
    }
    Client &client = *room;
    if (client.fd >= 0)
        drop(client, "silent longest of the clients a new one may replace, when every slot was "
                     "taken");
    if (!poller_->watch(fd, EPOLLIN, &client)) {
        close(fd);
        return;
    }
    // Without this a client whose computer went to sleep keeps its rank
    // until the bridge restarts.
    find_vanished_peer(fd);
    // The slot may have served another client, so its state is set anew here; the fresh session
    // discards the old one's colours, priority and half-read line.
    client.fd = fd;
    client.peer = peer;
    client.connected_ns = now_ns;
    client.heard_ns = now_ns;
    client.line_began_ns = frames::never;
    client.finished = false;
    client.shown_since_finish = false;
    // Must match what watch() was given: send_replies() compares with it to decide whether the
    // poller needs a change.
    client.watched = EPOLLIN;
    client.session = LightServerSession{};
}

LightServerInput::Client *LightServerInput::room_for_newcomer()
{
    SlotHolder holders[most_clients];
    for (int i = 0; i < most_clients; ++i) {
        const Client &client = clients_[i];
        // Filled in slot order, so the index that newcomer_slot() returns is also an index into
        // clients_.
        holders[i] = {client.fd >= 0, client.session.greeted(), client.session.offers_colours(),
                      client.heard_ns};
    }
    const int slot = newcomer_slot(holders);
    return slot < 0 ? nullptr : &clients_[slot];
}

// Closed before it costs more than its accept.
void LightServerInput::refuse(int fd, const sockaddr_in &peer)
{
    close(fd);
    if (!settings_.verbose) return;
    char name[32];
    name_peer(peer, name, sizeof name);
    fprintf(stderr,
            "ambx-bridge: light-server client %s refused: every slot is held by a client whose "
            "colours are offered\n",
            name);
}

void LightServerInput::drop(Client &client, const char *why)
{
    if (settings_.verbose) {
        char peer[32];
        name_peer(client.peer, peer, sizeof peer);
        fprintf(stderr, "ambx-bridge: light-server client %s dropped: %s\n", peer, why);
    }
    end(client);
}

void LightServerInput::end(Client &client)
{
    // Forgotten while the number still names this socket; once closed, the next accept may get the
    // same number.
    poller_->forget(client.fd);
    close(client.fd);
    client.fd = -1;
}

// A closed slot may still have an event in the round that closed it.
void LightServerInput::Client::on_ready(uint32_t events, int64_t now_ns)
{
    if (fd < 0) return;
    const char *why = nullptr;
    // Reading comes first, as receive() also sends the replies it causes; the EPOLLOUT branch then
    // sends what still waits.
    if ((events & EPOLLIN) != 0 && !finished) why = receive(now_ns);
    if (why == nullptr && (events & EPOLLOUT) != 0) why = send_replies();
    // An error or hang-up without EPOLLIN or EPOLLOUT. When it comes with EPOLLIN, recv() is left
    // to report it.
    if (why == nullptr && (events & (EPOLLIN | EPOLLOUT)) == 0 && !finished)
        why = "the connection failed";
    // Replies that can no longer go out keep a finished client no longer.
    if (finished && (events & (EPOLLERR | EPOLLHUP)) != 0)
        session.replies_sent(session.replies().size());
    if (why != nullptr) server->drop(*this, why);
}

const char *LightServerInput::Client::receive(int64_t now_ns)
{
    char bytes[LightServerSession::line_limit];
    for (int i = 0; i < reads_per_round; ++i) {
        const ssize_t count = recv(fd, bytes, sizeof bytes, 0);
        if (count == 0) return finish(now_ns);
        if (count < 0) return would_block(errno) ? send_replies() : strerror(errno);
        const std::span<const char> taken(bytes, static_cast<size_t>(count));
        heard_ns = now_ns;
        // The clock starts with a line and is not pushed back by more bytes of it. After "pi" at 1
        // s and "n" at 4 s it stands at 1 s; "g\nsy" at 5 s ends that line and restarts it at 5 s
        // for "sy".
        const bool line_ended = memchr(bytes, '\n', taken.size()) != nullptr;
        if (!session.consume(taken)) return session.end_reason();
        if (!session.in_a_line())
            line_began_ns = frames::never;
        else if (line_ended || line_began_ns == frames::never)
            line_began_ns = now_ns;
    }
    // Eight reads may leave bytes in the socket; being level-triggered, the poller reports them
    // again next round.
    return send_replies();
}

// The client has sent its last byte (a half-close, or its end of a full
// close): what it said still counts, and it still gets its replies.
const char *LightServerInput::Client::finish(int64_t now_ns)
{
    if (!session.consume_end()) return session.end_reason();
    finished = true;
    finished_ns = now_ns;
    line_began_ns = frames::never;
    return send_replies();
}

// What the socket does not take now waits in the session's bounded buffer;
// a client that never reads fills it, and the session then ends it.
const char *LightServerInput::Client::send_replies()
{
    const std::string_view replies = session.replies();
    if (!replies.empty()) {
        // MSG_NOSIGNAL makes a closed connection an EPIPE error here rather than a SIGPIPE that
        // would kill the bridge.
        const ssize_t sent = send(fd, replies.data(), replies.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && !would_block(errno)) {
            if (!finished) return strerror(errno);
            session.replies_sent(replies.size()); // nobody left to read them
        }
        if (sent > 0) session.replies_sent(static_cast<size_t>(sent));
    }
    // A socket at its end stays readable and an idle one writable, so asking for either without
    // need would wake the loop endlessly. The replies are fetched again because replies_sent() has
    // moved them.
    const uint32_t wanted =
        (finished ? 0u : uint32_t{EPOLLIN}) | (session.replies().empty() ? 0u : uint32_t{EPOLLOUT});
    if (wanted == watched) return nullptr;
    watched = wanted;
    return server->poller_->change(fd, wanted, this) ? nullptr : "the event loop refused it";
}

int64_t LightServerInput::Client::deadline_ns(const LightServerSettings &settings) const
{
    // A finished client is shown for one round, then ends once its replies
    // are out or had their time.
    if (finished)
        return shown_since_finish && !session.replies().empty() ? finished_ns + line_time_ns
                                                                : finished_ns;
    int64_t deadline = frames::never;
    if (line_began_ns != frames::never) deadline = line_began_ns + line_time_ns;
    // The earlier limit wins: a line begun at 10 s, last heard at 12 s with a 2 s timeout, is due
    // at 14 s, not 15 s.
    if (settings.client_timeout_ns > 0)
        deadline = std::min(deadline, heard_ns + settings.client_timeout_ns);
    return deadline;
}

} // namespace ambx::bridge
