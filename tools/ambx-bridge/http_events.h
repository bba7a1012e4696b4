// The event streams of GET /api/events: each client gets the state as it is
// when it connects, then the state again whenever it changes, at most 25
// times a second, and a comment line after 15 s of quiet so that proxies
// keep the connection open. A client is never owed more than one event: a
// slow one skips to the latest state once the kernel's buffers are full.
// Those buffers grow for a client that never reads: once more than
// most_unread_bytes wait at this end for the client to take them, the
// stream is dropped with them. Between events a stream is suspended, so
// that an idle stream costs no wake-ups.
#pragma once

#include "tools/ambx-bridge/state_publisher.h"

#include <microhttpd.h>

#include <cstdint>
#include <list>
#include <string>

namespace ambx::bridge {

class EventStreams final : public StateListener {
  public:
    static constexpr int64_t shortest_gap_ns = 40'000'000;   // 25 events a second
    static constexpr int64_t keep_alive_ns = 15'000'000'000; // the comment line
    // Many events even of the largest state, seconds of a fast-changing one.
    static constexpr int most_unread_bytes = 64 * 1024;

    explicit EventStreams(const StatePublisher &publisher) : publisher_(publisher) {}
    EventStreams(const EventStreams &) = delete;
    EventStreams &operator=(const EventStreams &) = delete;

    // The response for one more stream; null when MHD cannot make one.
    MHD_Response *open(MHD_Connection *connection, int64_t now_ns);

    void state_changed() override { changed_ = true; }
    // True when a stream was woken: MHD must run to send on it.
    bool advance(int64_t now_ns);
    int64_t next_change_ns() const;
    // Ends every stream at its next read; true when a stream was woken for
    // that. MHD refuses to stop with a stream still suspended.
    bool end_all();

  private:
    struct Stream {
        EventStreams *owner = nullptr;
        MHD_Connection *connection = nullptr;
        std::string pending; // the event being sent
        size_t sent = 0;
        uint32_t version = 0; // of the last event begun
        bool suspended = false;
        int64_t last_write_ns = 0;
    };

    static ssize_t read(void *stream, uint64_t position, char *buffer, size_t size);
    static void close(void *stream);
    ssize_t next_bytes(Stream &stream, char *buffer, size_t size);
    bool start_next_event(Stream &stream, int64_t now_ns);

    const StatePublisher &publisher_;
    std::list<Stream> streams_;
    std::string latest_; // the latest event, "data: {...}\n\n"
    uint32_t version_ = 0;
    bool changed_ = false;
    bool ending_ = false;
    int64_t last_event_ns_ = 0;
};

} // namespace ambx::bridge
