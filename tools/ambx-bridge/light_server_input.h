// The light-server protocol on TCP: a listener and a fixed number of client
// slots, each client an offer with its own priority. Past the last slot a
// new connection takes the slot of a client that ranks no better than it
// (newcomer_slot.h), or is closed at once: connections that say nothing can
// neither take the lights from a client nor grow memory. Connections are
// taken at a bounded rate, so that a client that reconnects in a tight loop,
// or a flood, costs the bridge little; the rest wait in the kernel's queue.
#pragma once

#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/light_server_session.h"
#include "tools/ambx-bridge/poller.h"

#include <netinet/in.h>

#include <memory>

namespace ambx::bridge {

struct LightServerSettings {
    // A client that says nothing for this long is dropped; 0: never, since a
    // client that set its colours may rightly stay quiet.
    int64_t client_timeout_ns = 0;
    bool verbose = false; // says whenever a client is dropped, and why
};

class LightServerInput final : public Input, private Watcher {
  public:
    // A few programs at once are many for five lights.
    static constexpr int most_clients = 16;
    // A line takes one write from a client: one that dribbles its bytes holds
    // a slot for nothing.
    static constexpr int64_t line_time_ns = 5'000'000'000;
    // 256 a second: far more than clients that start together ask, and a
    // fraction of a percent of a core for a flood; in short windows, so that
    // no connection waits long at a window's end.
    static constexpr int accepts_per_window = 16;
    static constexpr int64_t accept_window_ns = 62'500'000;

    explicit LightServerInput(const LightServerSettings &settings);
    ~LightServerInput() override;

    // False, with the message printed, when the port cannot be had or watched.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t now_ns) override;
    int64_t next_change_ns() const override;
    int offer_slots() const override { return most_clients; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "light-server"; }

  private:
    class Client final : public Watcher {
      public:
        LightServerInput *server = nullptr;
        int fd = -1;
        sockaddr_in peer{};
        int64_t connected_ns = 0;
        int64_t heard_ns = 0;                  // its last byte, or its connection
        int64_t line_began_ns = frames::never; // the first byte of an unfinished line
        // It sent its last byte: its lines are shown for one round and its
        // replies sent before the connection ends.
        bool finished = false;
        bool shown_since_finish = false;
        int64_t finished_ns = 0;
        uint32_t watched = 0; // the epoll events asked for
        LightServerSession session;

        // Each returns why the connection must end, or null.
        void on_ready(uint32_t events, int64_t now_ns) override;
        const char *receive(int64_t now_ns);
        const char *finish(int64_t now_ns);
        const char *send_replies();
        int64_t deadline_ns(const LightServerSettings &settings) const;
    };

    void on_ready(uint32_t events, int64_t now_ns) override;
    void accept_one(int fd, const sockaddr_in &peer, int64_t now_ns);
    Client *room_for_newcomer();
    void refuse(int fd, const sockaddr_in &peer);
    void listen(bool on);
    void drop(Client &client, const char *why);
    void end(Client &client);

    LightServerSettings settings_;
    Poller *poller_ = nullptr;
    int listener_ = -1;
    bool listening_ = false;
    int accepts_left_ = 0;
    int64_t window_ends_ns_ = 0;
    std::unique_ptr<Client[]> clients_;
};

} // namespace ambx::bridge
