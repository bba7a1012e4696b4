// Hyperion's JSON API on TCP, as Home Assistant's Hyperion integration and
// hyperion-remote speak it: a line of JSON a request, a line a reply, and
// the updates a client subscribed to pushed whenever they change. Colours
// belong to their priority, not to the connection that set them, since
// hyperion-remote sets one and leaves. Bounded: a fixed number of
// connections (past it a newcomer is closed at once), a line limit, and a
// client that leaves its replies unread is dropped once they pile up.
#pragma once

#include "tools/ambx-bridge/drop_notices.h"
#include "tools/ambx-bridge/effect_input.h"
#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/http_access.h"
#include "tools/ambx-bridge/hyperion_json/hyperion_replies.h"
#include "tools/ambx-bridge/hyperion_json/hyperion_request.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/poller.h"
#include "tools/ambx-bridge/raw_leds.h"
#include "tools/ambx-bridge/settings_desk.h"
#include "tools/ambx-bridge/state_publisher.h"

#include <netinet/in.h>

#include <memory>
#include <string>

namespace ambx::bridge {

struct HyperionJsonSettings {
    LedGroups groups{}; // a colour per LED meets the triplets as raw UDP's do
    AccessRules rules;  // the HTTP API's: who may change what the lights show
    bool verbose = false;
};

class HyperionJsonInput final : public Input, private Watcher, private StateListener {
  public:
    // As many as the light server takes; each Home Assistant keeps one.
    static constexpr int most_clients = 16;
    static constexpr int most_priorities = 16;
    // Replies and updates waiting for a client that does not read.
    static constexpr size_t most_unread_bytes = 256 * 1024;

    HyperionJsonInput(HyperionJsonSettings settings, StatePublisher &publisher, SettingsDesk &desk,
                      EffectInput &effect);
    ~HyperionJsonInput() override;

    // False, with the message printed, when the port cannot be had or watched.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t now_ns) override;
    int64_t next_change_ns() const override;
    int offer_slots() const override { return most_priorities + 1; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "hyperion-json"; }

  private:
    struct Held {
        bool live = false;
        int priority = 0;
        std::string origin;
        protocol::Rgb first{}; // what a client reads back
        Offer offer;
        int64_t until_ns = frames::never;
    };

    class Client final : public Watcher {
      public:
        HyperionJsonInput *server = nullptr;
        int fd = -1;
        sockaddr_in peer{};
        bool loopback = false;
        bool logged_in = false;
        unsigned subscribed = 0;
        uint32_t watched = 0;
        std::string line;
        std::string unread;

        void on_ready(uint32_t events, int64_t now_ns) override;
        const char *receive(int64_t now_ns);
        const char *send_unread();
    };

    void on_ready(uint32_t events, int64_t now_ns) override;
    void state_changed() override { push_updates(nullptr); }
    // Sends what changed to each client that subscribed to it; `current`,
    // whose request is being answered, sends its own when done.
    void push_updates(const Client *current);
    void accept_one(int fd, const sockaddr_in &peer);
    void drop(Client &client, const char *why);
    std::string answer(Client &client, const HyperionRequest &request, int64_t now_ns);
    std::string change(Client &client, const HyperionRequest &request, int64_t now_ns);
    std::string authorize(Client &client, const HyperionRequest &request);
    std::string set_colour(const Client &client, const HyperionRequest &request, int64_t now_ns);
    std::string start_effect(const HyperionRequest &request, int64_t now_ns);
    std::string adjust(const HyperionRequest &request);
    std::string switch_lights(const HyperionRequest &request, int64_t now_ns);
    void clear(int priority);
    HyperionView view() const;

    HyperionJsonSettings settings_;
    StatePublisher &publisher_;
    SettingsDesk &desk_;
    EffectInput &effect_;
    Poller *poller_ = nullptr;
    int listener_ = -1;
    std::string host_name_;
    std::string id_;
    Held held_[most_priorities];
    bool off_ = false;
    int64_t off_since_ns_ = 0;
    int effect_priority_ = -1; // the effect this API started, while it runs
    HyperionView pushed_;      // as the last updates told it
    DropNotices notices_;      // of refused requests, with -v
    std::unique_ptr<Client[]> clients_;
};

} // namespace ambx::bridge
