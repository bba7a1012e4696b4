/*
 * Serves Hyperion's JSON API over TCP, one request to a line. The listener puts connections into a
 * fixed table of clients; each client gathers bytes into lines, has the server answer them and
 * queues the replies until its socket takes them. Requests change the held colours, the off state,
 * the shared effect or the shared settings, and offer() shows the colours and the off to the rest
 * of the bridge slot by slot. After each request push_updates compares a fresh view() with the
 * last one pushed and queues what differs for the clients that subscribed to it.
 */
#include "tools/ambx-bridge/hyperion_json/hyperion_json_input.h"

#include "tools/ambx-bridge/config_file.h"
#include "tools/ambx-bridge/http_colours.h"
#include "tools/ambx-bridge/hyperion_json/hyperion_json_start.h"
#include "tools/ambx-bridge/sockets.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

// Bounds one client's turn to 8 reads of 4096 bytes, 32 KiB, so that a busy one cannot hold up the
// loop. The rest stays in the socket for a later event.
constexpr int reads_per_round = 8;
constexpr int64_t nanoseconds_per_millisecond = 1'000'000;
// The held colours use slots 0 to most_priorities - 1, and the off takes the one after them.
constexpr int off_slot = HyperionJsonInput::most_priorities;

// drop() recognises this reason by its address, not its text, so receive() has to return this very
// pointer.
constexpr const char *left = "it closed the connection";

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

std::string own_host_name()
{
    char name[256] = "";
    // The last byte of the buffer is kept out of the call and stays zero, so a name cut short
    // still ends properly.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

// Home Assistant keys the bridge on this: the machine's own id where there
// is one, so that it stays through a change of the host's name.
std::string own_id(const std::string &host_name)
{
    const std::optional<std::string> text = read_config_file("/etc/machine-id");
    // Cut at the first white space, which removes the file's final newline. A missing or empty
    // file gives an empty id, and the host name stands in for it.
    const std::string id = text ? text->substr(0, text->find_first_of(" \t\r\n")) : "";
    return "ambx-" + (id.empty() ? host_name : id);
}

std::string say_peer(const sockaddr_in &peer)
{
    char text[32];
    name_peer(peer, text, sizeof text);
    return text;
}

} // namespace

std::unique_ptr<Input> start_hyperion_json(const Options &options, Poller &poller,
                                           StatePublisher &publisher, SettingsDesk &desk,
                                           EffectInput &effect)
{
    std::string token;
    if (options.http_token_path != nullptr) {
        const std::optional<std::string> read = read_token_file(options.http_token_path);
        // A token file that was asked for and cannot be read stops the start; going on would leave
        // `token` empty, as if none had been set.
        if (!read) return nullptr;
        token = *read;
    }
    auto input = std::make_unique<HyperionJsonInput>(
        HyperionJsonSettings{options.led_groups, AccessRules(token), options.verbose}, publisher,
        desk, effect);
    if (!input->start(options.hyperion_json, poller)) return nullptr;
    return input;
}

// id_ is made from host_name_, and members are initialised in the order of their declaration, so
// host_name_ has to be declared first.
HyperionJsonInput::HyperionJsonInput(HyperionJsonSettings settings, StatePublisher &publisher,
                                     SettingsDesk &desk, EffectInput &effect)
    : settings_(std::move(settings)), publisher_(publisher), desk_(desk), effect_(effect),
      host_name_(own_host_name()), id_(own_id(host_name_)), clients_(new Client[most_clients])
{
    // The poller calls a client directly, and the client reaches the shared state through this
    // pointer, so the server must stay at its address.
    for (int i = 0; i < most_clients; ++i) clients_[i].server = this;
}

HyperionJsonInput::~HyperionJsonInput()
{
    // An fd below 0 marks a free entry of the table.
    for (int i = 0; i < most_clients; ++i)
        if (clients_[i].fd >= 0) close(clients_[i].fd);
    if (listener_ >= 0) close(listener_);
}

bool HyperionJsonInput::start(const Endpoint &endpoint, Poller &poller)
{
    poller_ = &poller;
    listener_ = open_tcp_listener(endpoint);
    if (listener_ < 0) {
        fprintf(stderr, "ambx-bridge: cannot listen for Hyperion JSON clients on TCP port %u: %s\n",
                endpoint.port, strerror(errno));
        return false;
    }
    publisher_.listen(this);
    // The starting point for push_updates, so that the first push tells only what changed since
    // the start.
    pushed_ = view();
    return watch_or_say(poller, listener_, EPOLLIN, this, "the Hyperion JSON socket");
}

// Ends a colour at the very nanosecond of its until_ns; one without an end holds frames::never.
// When the effect has stopped by itself or through someone else, its priority is forgotten, so
// that clear() no longer acts on it.
void HyperionJsonInput::advance(int64_t now_ns)
{
    for (Held &held : held_)
        if (held.live && now_ns >= held.until_ns) held.live = false;
    if (effect_priority_ >= 0 && !effect_.running()) effect_priority_ = -1;
}

// The earliest end among the live colours, or frames::never when there is none. The off has no end
// of its own.
int64_t HyperionJsonInput::next_change_ns() const
{
    int64_t next = frames::never;
    for (const Held &held : held_)
        if (held.live) next = std::min(next, held.until_ns);
    return next;
}

// Takes slots from 0 to off_slot. When the slot has nothing to offer it returns false and leaves
// `offer` untouched.
bool HyperionJsonInput::offer(int slot, Offer &offer) const
{
    if (slot == off_slot) {
        if (off_) offer = {protocol::Colours{}, off_priority, off_since_ns_, off_since_ns_, true};
        return off_;
    }
    if (held_[slot].live) offer = held_[slot].offer;
    return held_[slot].live;
}

// view() compares this text with the name of the sender shown to find the visible colour. Live
// colours never share a priority, so the number keeps two from the same origin apart.
void HyperionJsonInput::describe(int slot, char *text, size_t size) const
{
    if (slot == off_slot)
        snprintf(text, size, "Hyperion JSON off");
    else
        snprintf(text, size, "Hyperion JSON colour from %s, priority %d",
                 held_[slot].origin.c_str(), held_[slot].priority);
}

void HyperionJsonInput::on_ready(uint32_t, int64_t)
{
    for (int i = 0; i < most_clients; ++i) {
        sockaddr_in peer{};
        socklen_t peer_size = sizeof peer;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr *>(&peer), &peer_size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        // The usual end of the loop: no connection is waiting. The loop's bound keeps a flood of
        // connections from holding the thread.
        if (fd < 0) return;
        accept_one(fd, peer);
    }
}

void HyperionJsonInput::accept_one(int fd, const sockaddr_in &peer)
{
    Client *room = nullptr;
    for (int i = 0; i < most_clients && room == nullptr; ++i)
        if (clients_[i].fd < 0) room = &clients_[i];
    // The entry gets its fd only after the poller has taken the socket, so a refusal leaves it
    // free.
    if (room == nullptr || !poller_->watch(fd, EPOLLIN, room)) {
        close(fd);
        if (settings_.verbose)
            fprintf(stderr, "ambx-bridge: Hyperion JSON client %s refused: %d are connected\n",
                    say_peer(peer).c_str(), most_clients);
        return;
    }
    find_vanished_peer(fd);
    Client &client = *room;
    client.fd = fd;
    client.peer = peer;
    client.loopback = (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
    // The entry may have served an earlier connection, whose login, subscriptions and half-read
    // line must not pass to this one.
    client.logged_in = false;
    client.subscribed = 0;
    client.watched = EPOLLIN;
    client.line.clear();
    client.unread.clear();
}

void HyperionJsonInput::drop(Client &client, const char *why)
{
    if (settings_.verbose && why == left)
        fprintf(stderr, "ambx-bridge: Hyperion JSON client %s left\n",
                say_peer(client.peer).c_str());
    else if (settings_.verbose)
        fprintf(stderr, "ambx-bridge: Hyperion JSON client %s dropped: %s\n",
                say_peer(client.peer).c_str(), why);
    // The poller must let go while the descriptor is still open: once closed, its number can come
    // back for another connection.
    poller_->forget(client.fd);
    close(client.fd);
    // Frees the entry for accept_one, and makes an event that still arrives for it return at once.
    client.fd = -1;
    client.line = {};
    client.unread = {};
}

void HyperionJsonInput::Client::on_ready(uint32_t events, int64_t now_ns)
{
    // Another client's request can drop this one through push_updates, after which an event for it
    // may still come in.
    if (fd < 0) return;
    const char *why = nullptr;
    if ((events & EPOLLIN) != 0) why = receive(now_ns);
    // Neither readable nor writable leaves only an error or a hang-up.
    if (why == nullptr && (events & (EPOLLIN | EPOLLOUT)) == 0) why = "the connection failed";
    if (why == nullptr) why = send_unread();
    if (why != nullptr) server->drop(*this, why);
}

// Returns null to keep the client, or the reason to drop it. `line` outlives the call, so a
// request may arrive in pieces over several events, and one read may hold several requests.
const char *HyperionJsonInput::Client::receive(int64_t now_ns)
{
    char bytes[4096];
    for (int i = 0; i < reads_per_round; ++i) {
        const ssize_t count = recv(fd, bytes, sizeof bytes, 0);
        if (count == 0) return left;
        if (count < 0) return would_block(errno) ? nullptr : strerror(errno);
        for (const char byte : std::string_view(bytes, static_cast<size_t>(count))) {
            if (byte != '\n') {
                // Tested before the byte is added: a line of exactly the limit passes, and one
                // byte more ends the connection. The newline is not counted.
                if (line.size() == hyperion_line_limit) return "a line over 64 KiB";
                line += byte;
                continue;
            }
            if (line.find_first_not_of(" \t\r") != std::string::npos) {
                // The reply is queued before the updates that the request causes, so the client
                // reads them in that order.
                unread += server->answer(*this, read_hyperion_request(line), now_ns);
                // A colour set below another sender changes no frame, and
                // still changes the list that the client reads back.
                server->push_updates(this);
            }
            line.clear();
        }
        // A client that keeps asking without reading its replies is stopped here, before they pile
        // up over further reads.
        if (unread.size() > most_unread_bytes) return "its replies are left unread";
    }
    return nullptr;
}

// What the socket does not take now waits; past the bound the client goes.
const char *HyperionJsonInput::Client::send_unread()
{
    if (!unread.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // by default end the whole process.
        const ssize_t sent = send(fd, unread.data(), unread.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && !would_block(errno)) return strerror(errno);
        // A send may take only part: of 10000 bytes with 4096 sent, 5904 stay at the front for the
        // next call.
        if (sent > 0) unread.erase(0, static_cast<size_t>(sent));
    }
    if (unread.size() > most_unread_bytes) return "its replies are left unread";
    // EPOLLOUT is asked for only while bytes wait. A socket with room is writable nearly all the
    // time, so asking with nothing to send would wake the loop over and over.
    const uint32_t wanted = EPOLLIN | (unread.empty() ? 0u : uint32_t{EPOLLOUT});
    if (wanted == watched) return nullptr;
    watched = wanted;
    return server->poller_->change(fd, wanted, this) ? nullptr : "the event loop refused it";
}

std::string HyperionJsonInput::answer(Client &client, const HyperionRequest &request,
                                      int64_t now_ns)
{
    if (!request.error.empty()) {
        if (settings_.verbose && notices_.due(client.peer, now_ns))
            fprintf(stderr, "ambx-bridge: Hyperion JSON request from %s refused: %s\n",
                    say_peer(client.peer).c_str(), request.error.c_str());
        return hyperion_reply(request, request.error);
    }
    switch (request.command) {
    case HyperionCommand::sysinfo:
        return hyperion_reply(request, {}, hyperion_sysinfo(id_, host_name_));
    case HyperionCommand::serverinfo:
        // Subscriptions add up: a later serverinfo without any does not cancel the earlier ones.
        client.subscribed |= request.subscribe;
        return hyperion_reply(request, {}, hyperion_serverinfo(view(), host_name_));
    case HyperionCommand::authorize: return authorize(client, request);
    case HyperionCommand::instance:
        if (request.instance == 0) return hyperion_reply(request, {});
        return hyperion_reply(request, "this bridge has one instance, 0");
    default: break;
    }
    // Commands without a case above come through this gate, so a new one needs a login from other
    // machines unless it is listed there.
    if (!client.loopback && !client.logged_in)
        return hyperion_reply(request, "changes from another machine need an authorize login "
                                       "with the token of --http-token");
    return change(client, request, now_ns);
}

std::string HyperionJsonInput::change(Client &client, const HyperionRequest &request,
                                      int64_t now_ns)
{
    switch (request.command) {
    case HyperionCommand::color: return set_colour(client, request, now_ns);
    case HyperionCommand::effect: return start_effect(request, now_ns);
    case HyperionCommand::adjustment: return adjust(request);
    case HyperionCommand::componentstate: return switch_lights(request, now_ns);
    case HyperionCommand::clear: clear(request.priority); return hyperion_reply(request, {});
    default: return hyperion_reply(request, "image is not supported yet");
    }
}

// A token is judged as the HTTP API judges its Bearer header, by the same rules.
std::string HyperionJsonInput::authorize(Client &client, const HyperionRequest &request)
{
    if (request.subcommand == "tokenRequired" || request.subcommand == "adminRequired") {
        cJSON *info = cJSON_CreateObject();
        // Reports whether this connection still has to log in, so after a login the answer turns
        // to false.
        cJSON_AddBoolToObject(info, "required", !client.loopback && !client.logged_in);
        return hyperion_reply(request, {}, info);
    }
    if (request.subcommand != "login")
        return hyperion_reply(request, "authorize takes tokenRequired, adminRequired or login");
    const std::string bearer = "Bearer " + request.token;
    ChangeRequest judged;
    judged.from_loopback = client.loopback;
    judged.authorization = bearer;
    judged.content_type = "application/json";
    const Refusal refusal = settings_.rules.judge(judged);
    // The HTTP API's word for a wrong token names its header, which this API has not.
    if (refusal.status == 401) return hyperion_reply(request, "not the token of --http-token");
    if (refusal.status != 0) return hyperion_reply(request, refusal.message);
    // Lasts as long as the connection. A later login that fails does not take it back.
    client.logged_in = true;
    return hyperion_reply(request, {});
}

std::string HyperionJsonInput::set_colour(const Client &client, const HyperionRequest &request,
                                          int64_t now_ns)
{
    Held *room = nullptr;
    // A live colour of the same priority is replaced; only without one does the second loop look
    // for a free entry. That keeps at most one live colour for each priority.
    for (Held &held : held_)
        if (held.live && held.priority == request.priority) room = &held;
    for (Held &held : held_)
        if (room == nullptr && !held.live) room = &held;
    if (room == nullptr)
        return hyperion_reply(request, "16 priorities are set already; clear one first");
    // Comes after the check for room, so a colour that is refused leaves the effect running.
    if (effect_priority_ == request.priority) clear(request.priority);
    LedStrip strip;
    paint_leds(request.leds, strip);
    Held &held = *room;
    held.live = true;
    held.priority = request.priority;
    held.origin = request.origin.empty() ? say_peer(client.peer) : request.origin;
    // The first LED's three values, which view() lists as the colour. request.leds must hold at
    // least three.
    held.first = {request.leds[0], request.leds[1], request.leds[2]};
    held.offer = {colours_of_strip(strip, settings_.groups), request.priority, now_ns, now_ns};
    // 2000 ms end at now_ns + 2000000000; a duration of 0 holds the colour until it is cleared or
    // replaced.
    held.until_ns = request.duration_ms > 0
                        ? now_ns + request.duration_ms * nanoseconds_per_millisecond
                        : frames::never;
    return hyperion_reply(request, {});
}

std::string HyperionJsonInput::start_effect(const HyperionRequest &request, int64_t now_ns)
{
    // Removes this API's colour or effect at the same priority first, so the two never stand there
    // together.
    clear(request.priority);
    EffectRun run;
    run.kind = request.effect;
    run.parameters = request.effect->defaults;
    run.rank = request.priority;
    run.duration_ns = request.duration_ms * nanoseconds_per_millisecond;
    effect_.start(run, now_ns);
    // Remembered so that clear() and advance() can tell this API's effect from one started
    // elsewhere. Only the latest one is known.
    effect_priority_ = request.priority;
    return hyperion_reply(request, {});
}

std::string HyperionJsonInput::adjust(const HyperionRequest &request)
{
    // Works on a copy of the current settings, so that the others keep their values. The request
    // gives percent: 75 becomes 0.75.
    Settings settings = desk_.current();
    settings.calibration.brightness = request.brightness / 100.0;
    std::string error;
    if (!desk_.change(settings, error))
        return hyperion_reply(request, "applied but not kept: " + error);
    return hyperion_reply(request, {});
}

std::string HyperionJsonInput::switch_lights(const HyperionRequest &request, int64_t now_ns)
{
    if (request.component != "ALL" && request.component != "LEDDEVICE")
        return hyperion_reply(request, "no such component: " + request.component +
                                           "; the lights switch as ALL or LEDDEVICE");
    // Compared before off_ changes, so only a real switch moves the time. A second "off" keeps the
    // moment of the first, and with it the time that offer() reports.
    if (off_ != !request.state) off_since_ns_ = now_ns;
    off_ = !request.state;
    return hyperion_reply(request, {});
}

// Only what this API set: another door's colour or effect is not its to clear.
void HyperionJsonInput::clear(int priority)
{
    for (Held &held : held_)
        if (priority == hyperion_clear_all || held.priority == priority) held.live = false;
    if (effect_priority_ >= 0 && (priority == hyperion_clear_all || priority == effect_priority_)) {
        // The effect player is shared, so the rank is checked before the release: if an effect of
        // another rank has taken over, it plays on and only the note of the priority goes.
        if (effect_.running() && effect_.run().rank == effect_priority_) effect_.release();
        effect_priority_ = -1;
    }
}

HyperionView HyperionJsonInput::view() const
{
    HyperionView view;
    const HubState &state = publisher_.state();
    const SenderView *shown = state.shown();
    char name[160];
    for (int slot = 0; slot < most_priorities; ++slot) {
        const Held &held = held_[slot];
        if (!held.live) continue;
        describe(slot, name, sizeof name);
        const bool visible = shown != nullptr && shown->kind == kind() && shown->name == name;
        view.priorities.push_back(
            {held.priority, "COLOR", held.origin, "ambx-bridge", visible, true, held.first});
    }
    for (const SenderView &sender : state.senders) {
        // This API's colours are listed above from held_, hidden ones included, so they are
        // skipped here to avoid listing them twice. Its off is skipped too and shows as lights_on
        // instead.
        if (sender.kind == kind()) continue;
        const bool effect = sender.kind == "effect";
        view.priorities.push_back(
            {sender.rank, effect ? "EFFECT" : "IMAGE", sender.name,
             effect && effect_.running() ? effect_.run().kind->name : sender.kind, sender.shown});
    }
    // Lowest number first. Being stable, the sort keeps this API's colour ahead of another sender
    // with an equal priority.
    std::stable_sort(view.priorities.begin(), view.priorities.end(),
                     [](const HyperionPriority &a, const HyperionPriority &b) {
                         return a.priority < b.priority;
                     });
    // 0.5 is reported as 50, and 1.2 would round to 120 and be cut to 100.
    const double brightness = std::round(desk_.current().calibration.brightness * 100);
    view.brightness = static_cast<int>(std::min(brightness, 100.0));
    view.lights_on = !off_;
    return view;
}

// Each update is made once for every client that subscribed to it.
void HyperionJsonInput::push_updates(const Client *current)
{
    const HyperionView now = view();
    std::string updates[3];
    // A text stays empty when its part has not changed, and adding it to a client's queue then
    // does nothing.
    if (now.priorities != pushed_.priorities) updates[0] = hyperion_priorities_update(now);
    if (now.brightness != pushed_.brightness) updates[1] = hyperion_adjustment_update(now);
    if (now.lights_on != pushed_.lights_on) updates[2] = hyperion_components_update(now);
    pushed_ = now;
    // In the same order as `updates`: the index pairs each bit with its text.
    const unsigned bits[] = {priorities_update, adjustment_update, components_update};
    for (int i = 0; i < most_clients; ++i) {
        Client &client = clients_[i];
        if (client.fd < 0) continue;
        for (int u = 0; u < 3; ++u)
            if ((client.subscribed & bits[u]) != 0) client.unread += updates[u];
        // The current client is still inside receive(), which walks its line and sends afterwards.
        // Dropping it here would clear that state in the middle of the walk.
        if (&client == current) continue;
        if (const char *why = client.send_unread(); why != nullptr) drop(client, why);
    }
}

} // namespace ambx::bridge
