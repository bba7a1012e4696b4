// The light-server protocol on TCP: a listener and a fixed number of client
// slots, each client an offer with its own priority. Past the last slot a
// new connection takes the slot of the client that has been silent longest,
// so that connections which say nothing can neither lock newcomers out nor
// grow memory.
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
    Client &free_or_silent_longest();
    void drop(Client &client, const char *why);
    void end(Client &client);

    LightServerSettings settings_;
    Poller *poller_ = nullptr;
    int listener_ = -1;
    std::unique_ptr<Client[]> clients_;
};

} // namespace ambx::bridge
