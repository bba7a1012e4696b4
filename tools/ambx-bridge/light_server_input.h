// The light-server protocol on TCP: a listener and a fixed number of client
// slots, each client an offer with its own priority. Past the last slot a
// new connection is accepted and closed at once, so that a flood of
// connections neither grows memory nor leaves the listener ready forever.
#pragma once

#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/light_server_session.h"
#include "tools/ambx-bridge/poller.h"

#include <netinet/in.h>

#include <memory>

namespace ambx::bridge {

class LightServerInput final : public Input, private Watcher {
  public:
    // A few programs at once are many for five lights.
    static constexpr int most_clients = 16;

    LightServerInput();
    ~LightServerInput() override;

    // False, with the message printed, when the port cannot be had.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t) override {}
    int64_t next_change_ns() const override { return no_deadline; }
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
        int64_t last_input_ns = 0;
        bool waits_to_send = false;
        LightServerSession session;

        void on_ready(uint32_t events, int64_t now_ns) override;
        bool receive();
        bool send_replies();
    };

    void on_ready(uint32_t events, int64_t now_ns) override;
    void accept_one(int fd, const sockaddr_in &peer, int64_t now_ns);
    void end(Client &client);

    Poller *poller_ = nullptr;
    int listener_ = -1;
    std::unique_ptr<Client[]> clients_;
};

} // namespace ambx::bridge
