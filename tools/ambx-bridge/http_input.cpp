/*
 * Runs a libmicrohttpd server from the bridge's own loop and turns requests into reads of the
 * bridge's state or changes to it. start() makes the daemon and has the poller watch it; from then
 * on on_ready() and advance() drive it through run(), and MHD calls back into answer(),
 * completed() and connection_changed(). begin() checks a request once its headers are in: a read
 * is answered there, while an admitted change waits for its body and goes to answer_change(). The
 * calls for one request share a Request, and those for one connection its Place in book_.
 */
#include "tools/ambx-bridge/http_input.h"

#include "frames/clock.h"
#include "tools/ambx-bridge/page.h"
#include "tools/ambx-bridge/sockets.h"
#include "tools/ambx-bridge/state_json.h"
#include "parsing/arguments.h"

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

constexpr int64_t nanoseconds_per_millisecond = 1'000'000;

// One path with its methods. The same text is searched by allows() and sent as the Allow header,
// so its ", " separators must be kept exactly.
struct Route {
    std::string_view path;
    std::string_view methods; // as the Allow header lists them
};

// The paths are matched whole, so the order does not matter. A new row also needs a branch in
// answer_read() or answer_change(): both end in a fallback that takes whatever path is left.
const Route routes[] = {
    {"/", "GET, HEAD"},
    {"/page.css", "GET, HEAD"},
    {"/page.js", "GET, HEAD"},
    {"/api/state", "GET, HEAD"},
    {"/api/events", "GET"},
    {"/api/settings", "GET, HEAD, POST"},
    {"/api/colour", "POST, DELETE"},
    {"/api/off", "POST"},
    {"/api/effects", "GET, HEAD"},
    {"/api/effect", "POST, DELETE"},
    {"/api/sleep", "POST"},
    {"/api/scenes", "GET, HEAD, POST, DELETE"},
    {"/api/scene", "POST"},
};

const Route *find_route(std::string_view path)
{
    for (const Route &route : routes)
        if (route.path == path) return &route;
    return nullptr;
}

// Compares whole entries, so "GE" does not match "GET". For "POST" in "GET, HEAD, POST" the rest
// shrinks to "HEAD, POST", then to "POST", where no comma is left and substr(0, npos) takes all of
// it.
bool allows(const Route &route, std::string_view method)
{
    for (std::string_view rest = route.methods; !rest.empty();) {
        const size_t comma = rest.find(", ");
        if (rest.substr(0, comma) == method) return true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    return false;
}

// An IPv4 address fills just the first four bytes, in network order, so bytes[0] is its first
// number. A null address or another family gives the default PeerAddress.
PeerAddress peer_address(const sockaddr *address)
{
    PeerAddress peer;
    if (address == nullptr) return peer;
    // Copied out: MHD's generic address need not be aligned for the others.
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 ipv6;
        memcpy(&ipv6, address, sizeof ipv6);
        memcpy(peer.bytes.data(), &ipv6.sin6_addr, sizeof ipv6.sin6_addr);
        peer.ipv6 = true;
    } else if (address->sa_family == AF_INET) {
        sockaddr_in ipv4;
        memcpy(&ipv4, address, sizeof ipv4);
        memcpy(peer.bytes.data(), &ipv4.sin_addr, sizeof ipv4.sin_addr);
    }
    return peer;
}

// The socket context is the pointer that connection_changed() stored when the connection started.
// It may be used until the closed notification hands the Place back to the book.
ConnectionBook::Place &place_of(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return *static_cast<ConnectionBook::Place *>(info->socket_context);
}

bool is_loopback(const sockaddr *address)
{
    const PeerAddress peer = peer_address(address);
    return !peer.ipv6 && peer.bytes[0] == 127;
}

// A missing header and an empty one both come back as an empty view. The view points into MHD's
// memory for the request, so it must not be kept beyond it.
std::string_view header(MHD_Connection *connection, const char *name)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

// A Content-Length of 0 means no body, and so does one that does not parse, unless there is a
// Transfer-Encoding header: a chunked body announces no length, so that header alone is enough.
bool brings_body(MHD_Connection *connection)
{
    const auto length =
        parsing::parse_number(header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH), 0, INT64_MAX);
    return (length && *length > 0) ||
           !header(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING).empty();
}

MHD_Result respond(MHD_Connection *connection, unsigned status, std::string_view type,
                   std::string_view body, std::string_view allow = {})
{
    // MHD sends the body after this function has returned, and callers pass temporaries such as
    // the result of state_json(), so MHD must take a copy.
    MHD_Response *response = MHD_create_response_from_buffer(
        body.size(), const_cast<char *>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(type).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    if (!allow.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, std::string(allow).c_str());
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // Drops this function's reference only; a queued response holds its own until it is sent.
    // Without this call each response would leak.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result respond_json(MHD_Connection *connection, unsigned status, std::string_view json)
{
    return respond(connection, status, "application/json", json);
}

// An empty `field` goes with refusals that concern the request as a whole; otherwise it names the
// part of the body at fault. `allow` is passed on for a 405, which has to list the methods that
// the path takes.
MHD_Result refuse(MHD_Connection *connection, unsigned status, std::string_view field,
                  std::string_view message, std::string_view allow = {})
{
    return respond(connection, status, "application/json", error_json(field, message), allow);
}

// The page's files are the only ones that may run anything, and they load
// nothing from anywhere but here.
MHD_Result respond_page_file(MHD_Connection *connection, const PageFile &file)
{
    // The body is not copied here, unlike in respond(): the bytes of a PageFile must stay in place
    // and unchanged until the last response that uses them has gone out.
    MHD_Response *response = MHD_create_response_from_buffer(
        file.body.size(), const_cast<char *>(file.body.data()), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, file.type);
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; script-src 'self'; style-src 'self'; "
                            "connect-src 'self'; img-src 'self'; base-uri 'none'; "
                            "form-action 'none'; frame-ancestors 'none'");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

} // namespace

// What one request has brought so far.
struct HttpInput::Request {
    // Set by begin() for each request it answers or refuses at once, and cleared just for a change
    // that still waits for its body. answer() then sets it again before it responds, so that no
    // second response is queued.
    bool answered = false;
    // Once set it stays set, so a small piece after a large one is not appended to a body with a
    // gap in it.
    bool too_large = false;
    std::string body;
};

HttpInput::HttpInput(StatePublisher &publisher, SettingsDesk &desk, EffectInput &effect,
                     AccessRules rules, HostNames hosts)
    : publisher_(publisher), desk_(desk), effect_(effect), rules_(std::move(rules)),
      hosts_(std::move(hosts)), events_(publisher)
{
    publisher_.listen(&events_);
}

HttpInput::~HttpInput()
{
    if (daemon_ == nullptr) return;
    // A woken stream ends at its next read, which happens inside MHD_run(), so the server needs
    // this one more run before it can be stopped. The callbacks made while stopping still use
    // book_ and events_, which outlive this body because members are destroyed after it.
    if (events_.end_all()) run();
    MHD_stop_daemon(daemon_);
}

bool HttpInput::start(const Endpoint &endpoint, Poller &poller)
{
    const int listener = open_tcp_listener(endpoint);
    if (listener >= 0) {
        // No internal thread is asked for, so MHD works only inside MHD_run(), and its callbacks
        // run on the bridge's loop without locks. MHD_ALLOW_SUSPEND_RESUME is needed for the event
        // streams, which are suspended while they have nothing to send.
        daemon_ = MHD_start_daemon(
            MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &answer, this,
            MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_CONNECTION_LIMIT, server_limit,
            MHD_OPTION_CONNECTION_TIMEOUT, idle_limit_seconds, MHD_OPTION_NOTIFY_COMPLETED,
            &completed, this, MHD_OPTION_NOTIFY_CONNECTION, &connection_changed, this,
            MHD_OPTION_END);
        if (daemon_ == nullptr) close(listener);
    }
    // Covers both failures. errno describes a listener that could not be opened; for a daemon that
    // did not start, a fixed EINVAL is printed.
    if (daemon_ == nullptr) {
        fprintf(stderr, "ambx-bridge: cannot serve HTTP on TCP port %u: %s\n", endpoint.port,
                strerror(listener < 0 ? errno : EINVAL));
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    // daemon_ stays set on this failure and the next, and the destructor stops it.
    if (info == nullptr) {
        fputs("ambx-bridge: cannot serve HTTP: its server has no event descriptor to watch\n",
              stderr);
        return false;
    }
    // An epoll descriptor is itself readable while one of the sockets in its set is ready, so this
    // one watch stands for the listener and all the connections.
    return watch_or_say(poller, info->epoll_fd, EPOLLIN, this, "the HTTP server");
}

void HttpInput::on_ready(uint32_t, int64_t) { run(); }

// At its connection limit the server takes its listening socket out of its
// epoll set, and puts it back only in the first run after connections have
// closed. When one run sees them all close, nothing wakes the next: clients
// waiting to be accepted would wait for good. So such a run gets another.
void HttpInput::run()
{
    const unsigned before = connections();
    MHD_run(daemon_);
    // The limit is 160. A run that goes from 160 connections to 157 is followed by another; one
    // that goes from 159 to 150 is not, as the server was not full when it began.
    if (before >= server_limit && connections() < before) MHD_run(daemon_);
}

unsigned HttpInput::connections() const
{
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return info != nullptr ? info->num_connections : 0;
}

// Streams woken by events_ send nothing until MHD runs, and a timeout of 0 means that MHD has work
// due that its epoll descriptor may not announce. Either one calls for a run, and one run serves
// both.
void HttpInput::advance(int64_t now_ns)
{
    colours_.advance(now_ns);
    bool must_run = events_.advance(now_ns);
    MHD_UNSIGNED_LONG_LONG timeout_ms = 0;
    if (MHD_get_timeout(daemon_, &timeout_ms) == MHD_YES && timeout_ms == 0) must_run = true;
    if (must_run) run();
}

// MHD gives its timeout relative to now, so it is added to the clock: 2500 ms becomes now +
// 2,500,000,000 ns. When MHD has no timeout, its answer is not MHD_YES and only the colours and
// the streams set the deadline. Once that comes, advance() finds a timeout of 0 and runs the
// server.
int64_t HttpInput::next_change_ns() const
{
    int64_t next = std::min(colours_.next_change_ns(), events_.next_change_ns());
    MHD_UNSIGNED_LONG_LONG timeout_ms = 0;
    if (MHD_get_timeout(daemon_, &timeout_ms) == MHD_YES)
        next = std::min(next, frames::monotonic_ns() +
                                  static_cast<int64_t>(timeout_ms) * nanoseconds_per_millisecond);
    return next;
}

// MHD calls this several times for a request with a body: first with the headers alone and
// *request still null, then once for each piece of the body, and last with *upload_size at 0. A
// response to a change is queued in that last call.
MHD_Result HttpInput::answer(void *self, MHD_Connection *connection, const char *url,
                             const char *method, const char *, const char *upload,
                             size_t *upload_size, void **request)
{
    HttpInput &input = *static_cast<HttpInput *>(self);
    if (*request == nullptr) {
        // Until its body is in, the connection still waits for a request,
        // as one that trickles the body would keep it.
        if (!brings_body(connection)) ConnectionBook::begin_request(place_of(connection));
        // Stored in *request before begin() runs, so that completed() frees it however begin()
        // ends.
        auto *fresh = new Request;
        *request = fresh;
        // MHD_YES without a queued response tells MHD to go on and read the body; MHD_NO makes it
        // close the connection.
        return input.begin(connection, url, method, *fresh);
    }
    Request &own = *static_cast<Request *>(*request);
    // With 4000 bytes held, a piece of 96 still fits, as 4096 is allowed, while one of 97 sets
    // too_large. Setting *upload_size to 0 tells MHD that the piece was taken; what is left in it
    // would be offered again.
    if (*upload_size != 0) {
        // Bytes past the limit are read and dropped: the answer waits for the end.
        if (own.body.size() + *upload_size > largest_body) own.too_large = true;
        if (!own.too_large && !own.answered) own.body.append(upload, *upload_size);
        *upload_size = 0;
        return MHD_YES;
    }
    // The body is complete, so the connection now counts as busy with a request, as
    // begin_request() marked it in the first call for a request without a body.
    ConnectionBook::begin_request(place_of(connection));
    if (own.answered) return MHD_YES;
    own.answered = true;
    if (own.too_large)
        return refuse(connection, MHD_HTTP_CONTENT_TOO_LARGE, "", "the body is over 4 KiB");
    return input.answer_change(connection, url, method, own.body);
}

// Reached also when a client leaves in the middle of a body. The request is then freed without
// having changed anything, and end_request() is called although begin_request() was not.
void HttpInput::completed(void *, MHD_Connection *connection, void **request,
                          MHD_RequestTerminationCode)
{
    delete static_cast<Request *>(*request);
    *request = nullptr;
    ConnectionBook::end_request(place_of(connection), frames::monotonic_ns());
}

// A connection that makes way is shut, not closed: MHD owns the descriptor,
// reads the end of the stream and closes it as for a client that left.
void HttpInput::connection_changed(void *self, MHD_Connection *connection, void **place,
                                   MHD_ConnectionNotificationCode code)
{
    ConnectionBook &book = static_cast<HttpInput *>(self)->book_;
    // The Place goes back to the book here, so nothing may use the connection's socket context
    // afterwards.
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        book.close(*static_cast<ConnectionBook::Place *>(*place));
        return;
    }
    const MHD_ConnectionInfo *peer =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const MHD_ConnectionInfo *fd =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    // book.open() sets this when an older connection has to make way for the new one. Its Place
    // stays in the book until MHD reports that connection closed.
    ConnectionBook::Place *leaving = nullptr;
    *place = &book.open(peer_address(peer != nullptr ? peer->client_addr : nullptr),
                        fd != nullptr ? fd->connect_fd : -1, frames::monotonic_ns(), leaving);
    if (leaving != nullptr) shutdown(leaving->fd, SHUT_RDWR);
}

// The order of the checks matters. The Host header comes first, so that a foreign name learns
// nothing, not even which paths exist. Reads branch off before the access rules, which judge
// changes alone, and a change is judged before its body is read.
MHD_Result HttpInput::begin(MHD_Connection *connection, std::string_view url,
                            std::string_view method, Request &request)
{
    // Assumed from the start, so that each early return below leaves it right; only the path that
    // waits for a body clears it.
    request.answered = true;
    if (!hosts_.serves(header(connection, MHD_HTTP_HEADER_HOST)))
        return refuse(connection, MHD_HTTP_MISDIRECTED_REQUEST, "",
                      "this server answers to its addresses, localhost, this machine's names "
                      "and those of --http-host, not to the name in the Host header");
    const Route *route = find_route(url);
    if (route == nullptr) return refuse(connection, MHD_HTTP_NOT_FOUND, "", "no such path");
    // A PUT to /api/settings gets a 405 with the message "takes GET, HEAD, POST" and the same list
    // in the Allow header.
    if (!allows(*route, method))
        return refuse(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "",
                      "takes " + std::string(route->methods), route->methods);
    if (method == "GET" || method == "HEAD") return answer_read(connection, url);
    ChangeRequest change;
    const MHD_ConnectionInfo *peer =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    change.from_loopback = peer != nullptr && is_loopback(peer->client_addr);
    change.authorization = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
    change.content_type = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
    change.origin = header(connection, "Origin");
    change.host = header(connection, MHD_HTTP_HEADER_HOST);
    // A status of 0 means that the rules let the change through.
    if (const Refusal refusal = rules_.judge(change); refusal.status != 0)
        return refuse(connection, refusal.status, "", refusal.message);
    const auto length =
        parsing::parse_number(header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH), 0, INT64_MAX);
    // Refuses an announced length above 4096 before any of the body is read. A chunked body has no
    // length to check here; answer() counts its bytes as they arrive.
    if (length && *length > static_cast<int64_t>(largest_body))
        return refuse(connection, MHD_HTTP_CONTENT_TOO_LARGE, "", "the body is over 4 KiB");
    request.answered = false;
    return MHD_YES;
}

// Serves HEAD as well: the same response is queued, and MHD leaves out its body.
MHD_Result HttpInput::answer_read(MHD_Connection *connection, std::string_view url)
{
    const int64_t now_ns = frames::monotonic_ns();
    if (url == "/api/state")
        return respond_json(connection, MHD_HTTP_OK, state_json(publisher_.state(), now_ns));
    if (url == "/api/settings")
        return respond_json(connection, MHD_HTTP_OK, settings_json(desk_.current()));
    if (url == "/api/effects") return respond_json(connection, MHD_HTTP_OK, effects_json(effect_));
    if (url == "/api/scenes")
        return respond_json(connection, MHD_HTTP_OK, scenes_json(desk_.scenes()));
    if (url == "/api/events") {
        // The response reads from a stream that events_ owns and goes on after this function
        // returns; the destroy below gives up only this function's reference to it.
        MHD_Response *response = events_.open(connection, now_ns);
        if (response == nullptr) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        return queued;
    }
    // Only the page's own paths are left here. find_page_file() must know each of them, as its
    // result is used without a check for null.
    return respond_page_file(connection, *find_page_file(url));
}

// Gets no GET or HEAD, which begin() has already answered. Each branch reads the body first and
// changes colours_ only when there is no fault, so a refused request leaves the colours as they
// were.
MHD_Result HttpInput::answer_change(MHD_Connection *connection, std::string_view url,
                                    std::string_view method, const std::string &body)
{
    const int64_t now_ns = frames::monotonic_ns();
    if (url == "/api/settings") return change_settings(connection, body);
    if (url == "/api/effect") return change_effect(connection, method, body, now_ns);
    if (url == "/api/scenes" || url == "/api/scene")
        return change_scenes(connection, url, method, body, now_ns);
    const protocol::Colours &shown = publisher_.state().offered;
    BodyFault fault;
    if (url == "/api/colour" && method == "POST") {
        MoodRequest mood;
        if (fault = read_mood_request(body, mood); fault.none())
            colours_.set_mood(mood, shown, now_ns);
    } else if (url == "/api/off") {
        int64_t transition_ns = 0;
        if (fault = read_off_request(body, transition_ns); fault.none())
            colours_.set_off(shown, now_ns, transition_ns);
    } else if (url == "/api/sleep") {
        // Sleep is the same change as off, with the time taken from a different kind of body.
        int64_t duration_ns = 0;
        if (fault = read_sleep_request(body, duration_ns); fault.none())
            colours_.set_off(shown, now_ns, duration_ns);
    } else if (fault = read_empty_request(body); fault.none()) {
        // What is left is DELETE on /api/colour, which must bring a body that read_empty_request()
        // accepts. A new route without a branch of its own above would end up here and release the
        // colours.
        colours_.release();
    }
    if (!fault.none()) return refuse(connection, MHD_HTTP_BAD_REQUEST, fault.field, fault.message);
    return respond_json(connection, MHD_HTTP_OK, done_json());
}

// A release is answered with a plain confirmation, a start with the effects as they are after it,
// so that the client sees what now runs.
MHD_Result HttpInput::change_effect(MHD_Connection *connection, std::string_view method,
                                    const std::string &body, int64_t now_ns)
{
    if (method == "DELETE") {
        if (const BodyFault fault = read_empty_request(body); !fault.none())
            return refuse(connection, MHD_HTTP_BAD_REQUEST, fault.field, fault.message);
        effect_.release();
        return respond_json(connection, MHD_HTTP_OK, done_json());
    }
    EffectRun run;
    if (const BodyFault fault = read_effect_request(body, run); !fault.none())
        return refuse(connection, MHD_HTTP_BAD_REQUEST, fault.field, fault.message);
    effect_.start(run, now_ns);
    return respond_json(connection, MHD_HTTP_OK, effects_json(effect_));
}

// A scene keeps what runs now: the effect, else the mood colour.
MHD_Result HttpInput::change_scenes(MHD_Connection *connection, std::string_view url,
                                    std::string_view method, const std::string &body,
                                    int64_t now_ns)
{
    // The three scene requests all name their scene in the body, so the name is read before they
    // part. Each success is answered with the list of scenes as it is afterwards.
    std::string name;
    if (const BodyFault fault = read_scene_request(body, name); !fault.none())
        return refuse(connection, MHD_HTTP_BAD_REQUEST, fault.field, fault.message);
    std::string error;
    if (url == "/api/scene") {
        const Scene *scene = desk_.scene(name);
        if (scene == nullptr)
            return refuse(connection, MHD_HTTP_NOT_FOUND, "name", "no such scene");
        recall(*scene, now_ns);
    } else if (method == "DELETE") {
        // Looked up first so that an unknown name is a 404; a failure of drop_scene() after that
        // is the server's own, a 500.
        if (desk_.scene(name) == nullptr)
            return refuse(connection, MHD_HTTP_NOT_FOUND, "name", "no such scene");
        if (!desk_.drop_scene(name, error))
            return refuse(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "", error);
    } else {
        Scene scene;
        scene.name = name;
        const std::optional<MoodRequest> mood = colours_.mood();
        if (effect_.running()) {
            scene.effect = effect_.run();
            // The duration asked for when the effect was started is not kept with the scene; its
            // rank is, in the scene's own field.
            scene.effect.duration_ns = 0;
            scene.rank = scene.effect.rank;
        } else if (mood) {
            // Only the colours and the priority are taken from the mood request; recall() builds a
            // new request from these two and leaves the rest at its defaults.
            scene.colours = mood->colours;
            scene.rank = mood->priority;
        } else {
            return refuse(connection, MHD_HTTP_CONFLICT, "",
                          "nothing to keep: neither a mood colour nor an effect runs");
        }
        if (!desk_.keep_scene(scene, error))
            return refuse(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "", error);
    }
    return respond_json(connection, MHD_HTTP_OK, scenes_json(desk_.scenes()));
}

// An effect scene starts its effect and leaves the mood colour as it is. A colour scene releases
// the effect first: if it still ran, a scene kept afterwards would hold that effect and not the
// colour just recalled.
void HttpInput::recall(const Scene &scene, int64_t now_ns)
{
    if (scene.effect.kind != nullptr) {
        EffectRun run = scene.effect;
        // The scene's rank takes the place of the one inside its effect, so for both kinds of
        // scene the same field decides.
        run.rank = scene.rank;
        effect_.start(run, now_ns);
        return;
    }
    effect_.release();
    MoodRequest mood;
    mood.colours = scene.colours;
    mood.priority = scene.rank;
    colours_.set_mood(mood, publisher_.state().offered, now_ns);
}

MHD_Result HttpInput::change_settings(MHD_Connection *connection, const std::string &body)
{
    // Works on a copy of the current settings, so a fault in the body leaves the desk untouched.
    Settings settings = desk_.current();
    if (const BodyFault fault = read_settings_change(body, settings); !fault.none())
        return refuse(connection, MHD_HTTP_BAD_REQUEST, fault.field, fault.message);
    std::string error;
    // A failure here does not undo the change: the message tells the client that the new settings
    // are in force but were not stored.
    if (!desk_.change(settings, error))
        return refuse(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "",
                      "applied but not kept: " + error);
    // Read from the desk again, so that the reply shows the settings it now holds and not the
    // request's copy.
    return respond_json(connection, MHD_HTTP_OK, settings_json(desk_.current()));
}

} // namespace ambx::bridge
