/*
 * Talks to the server over plain blocking sockets, in two ways. A one-shot exchange connects,
 * sends its whole request, collects bytes until the server closes or the time runs out, and only
 * then splits and unchunks the answer. An event stream keeps its connection open and takes lines
 * out of a buffer that lasts between calls. Failed connections and timeouts show up as a zero
 * status, -1 or an empty optional.
 */
#include "testing/http_client/http_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace ambx::test {
namespace {

using Clock = std::chrono::steady_clock;

// The source port stays 0, so the kernel picks a free one and only the source address is fixed.
// The caller owns the returned descriptor.
int connect_to(uint16_t port, in_addr from, in_addr to, int receive_bytes = 0)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect, because the TCP window scale is settled during the handshake.
    if (receive_bytes > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_bytes, sizeof receive_bytes);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr = from;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = to;
    target.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string &bytes)
{
    for (size_t sent = 0; sent < bytes.size();) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error return instead of a SIGPIPE, which would by default end the test
        // process.
        const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

// False at the end of the stream or past the deadline.
bool read_some(int fd, std::string &sink, Clock::time_point deadline)
{
    // Rounds down to whole milliseconds, so less than one left counts as expired. The check below
    // also keeps a negative timeout, which poll takes as no limit, from reaching it.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char bytes[4096];
    const ssize_t count = recv(fd, bytes, sizeof bytes, 0);
    if (count <= 0) return false;
    sink.append(bytes, static_cast<size_t>(count));
    return true;
}

// The body of a chunked answer, or the body as it is.
std::string unchunked(const std::string &head, const std::string &body)
{
    if (head.find("chunked") == std::string::npos) return body;
    std::string whole;
    for (size_t at = 0; at < body.size();) {
        const size_t line_end = body.find("\r\n", at);
        if (line_end == std::string::npos) break;
        const size_t size = strtoul(body.substr(at, line_end - at).c_str(), nullptr, 16);
        if (size == 0) break;
        whole += body.substr(line_end + 2, size);
        // Steps over the size line, the data and its CRLF: for "5\r\nhello\r\n0\r\n\r\n" line_end
        // is 1, so the next chunk starts at 1 + 2 + 5 + 2 = 10, where size 0 ends the loop.
        at = line_end + 2 + size + 2;
    }
    return whole;
}

} // namespace

HttpRequest json_request(std::string method, std::string path, std::string body)
{
    HttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    // The CRLF is needed here: http_exchange puts Content-Length straight after these headers.
    request.headers = "Content-Type: application/json\r\n";
    request.body = std::move(body);
    return request;
}

HttpReply http_exchange(uint16_t port, const HttpRequest &request, std::chrono::milliseconds bound)
{
    HttpReply reply;
    const int fd = connect_to(port, request.from, request.to);
    if (fd < 0) return reply;
    const std::string host =
        request.host.empty() ? "127.0.0.1:" + std::to_string(port) : request.host;
    const std::string text = request.method + " " + request.path + " HTTP/1.1\r\nHost: " + host +
                             "\r\nConnection: close\r\n" + request.headers +
                             "Content-Length: " + std::to_string(request.body.size()) + "\r\n\r\n" +
                             request.body;
    std::string answer;
    if (send_all(fd, text)) {
        // One deadline covers all the reads together, and it starts only once the request is sent.
        const auto deadline = Clock::now() + bound;
        while (read_some(fd, answer, deadline)) {
        }
    }
    close(fd);
    const size_t head_end = answer.find("\r\n\r\n");
    if (head_end == std::string::npos || answer.size() < 12) return reply;
    // "HTTP/1.1 " is nine characters, so the status digits start at index 9. An answer cut off
    // after its head still returns its status and the body so far.
    reply.status = atoi(answer.c_str() + 9);
    reply.head = answer.substr(0, head_end);
    reply.body = unchunked(reply.head, answer.substr(head_end + 4));
    return reply;
}

int open_connection(uint16_t port, in_addr from, int receive_bytes)
{
    return connect_to(port, from, in_addr{htonl(INADDR_LOOPBACK)}, receive_bytes);
}

// The answer's head stays unread here; next_event later drops its lines because they lack the
// "data: " prefix.
EventStream::EventStream(uint16_t port)
    : fd_(connect_to(port, in_addr{htonl(INADDR_LOOPBACK)}, in_addr{htonl(INADDR_LOOPBACK)}))
{
    if (fd_ >= 0)
        send_all(fd_, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nAccept: text/event-stream\r\n\r\n");
}

EventStream::~EventStream()
{
    if (fd_ >= 0) close(fd_);
}

// Chunk framing lines are neither data nor comments; only whole `data:`
// lines count.
std::optional<std::string> EventStream::next_event(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    for (;;) {
        // Buffered lines are served before the deadline is looked at, and an unfinished line waits
        // in pending_ for the next read or call.
        for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.rfind("data: ", 0) == 0) return line.substr(6);
        }
        if (fd_ < 0 || !read_some(fd_, pending_, deadline)) return std::nullopt;
    }
}

// Events without the text are consumed on the way, so a later call cannot find them.
std::optional<std::string> EventStream::event_with(const std::string &text,
                                                   std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        const auto event = next_event(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!event) return std::nullopt;
        if (event->find(text) != std::string::npos) return event;
    }
    return std::nullopt;
}

} // namespace ambx::test
