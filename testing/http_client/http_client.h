// The HTTP side of ambx-bridge as the tests see it: a request written out
// byte for byte (so that a test can send exactly the headers a case needs,
// wrong ones too), the answer read until the server closes, and an event
// stream read as it comes.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ambx::test {

struct HttpReply {
    int status = 0; // 0: no answer within the bound
    std::string head;
    std::string body;
};

struct HttpRequest {
    std::string method = "GET";
    std::string path = "/";
    std::string host;    // the Host header; empty: 127.0.0.1:PORT
    std::string headers; // each "Name: value\r\n"
    std::string body;
    in_addr from{htonl(INADDR_LOOPBACK)}; // the source address
    in_addr to{htonl(INADDR_LOOPBACK)};
};

// A change as the page sends it: POST or DELETE with a JSON body.
HttpRequest json_request(std::string method, std::string path, std::string body);

HttpReply http_exchange(uint16_t port, const HttpRequest &request,
                        std::chrono::milliseconds bound = std::chrono::seconds(10));

// A bare connection from `from` to the server on 127.0.0.1, for a client
// that sends nothing or never reads; -1 when it cannot be made. With
// `receive_bytes`, its receive buffer stays that small instead of growing
// with what arrives, so that what it leaves unread soon backs up at the
// server.
int open_connection(uint16_t port, in_addr from = in_addr{htonl(INADDR_LOOPBACK)},
                    int receive_bytes = 0);

// GET /api/events, read event by event.
class EventStream {
  public:
    explicit EventStream(uint16_t port);
    ~EventStream();
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;

    // The JSON of the next `data:` line, skipping comments; nullopt when none
    // comes within the bound.
    std::optional<std::string> next_event(std::chrono::milliseconds bound);
    // The first event, within the bound, whose JSON holds `text`.
    std::optional<std::string> event_with(const std::string &text, std::chrono::milliseconds bound);

  private:
    int fd_ = -1;
    std::string pending_;
};

} // namespace ambx::test
