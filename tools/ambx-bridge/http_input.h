// The HTTP door of the bridge: the JSON API, its event stream and the page,
// served by libmicrohttpd inside the bridge's one loop (its epoll descriptor
// is one more that the poller watches, its time limits one more deadline),
// so that an idle server costs no thread and no wake-up. As an input it
// offers the colours that requests set.
#pragma once

#include "tools/ambx-bridge/effect_input.h"
#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/http_access.h"
#include "tools/ambx-bridge/http_colours.h"
#include "tools/ambx-bridge/http_connections.h"
#include "tools/ambx-bridge/http_events.h"
#include "tools/ambx-bridge/http_hosts.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/poller.h"
#include "tools/ambx-bridge/settings_desk.h"
#include "tools/ambx-bridge/state_publisher.h"

#include <microhttpd.h>

#include <string>

namespace ambx::bridge {

class HttpInput final : public Input, private Watcher {
  public:
    // Browsers open up to six connections each; the event streams count too.
    static constexpr unsigned most_connections = 128;
    static constexpr unsigned most_per_address = 32;
    // Room above that for the connections that made way but are not closed
    // yet, so that the server's own limit, which makes newcomers wait, is
    // not reached while they go.
    static constexpr unsigned server_limit = most_connections + 32;
    static constexpr size_t largest_body = 4096;
    // Without a byte in either direction for this long, a connection is closed.
    static constexpr unsigned idle_limit_seconds = 10;

    // `effect`: the one effect that the API starts and releases, a sender of
    // its own in the bridge's list.
    HttpInput(StatePublisher &publisher, SettingsDesk &desk, EffectInput &effect, AccessRules rules,
              HostNames hosts);
    ~HttpInput() override;
    HttpInput(const HttpInput &) = delete;
    HttpInput &operator=(const HttpInput &) = delete;

    // False, with the message printed, when the port cannot be had or watched.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t now_ns) override;
    int64_t next_change_ns() const override;
    int offer_slots() const override { return HttpColours::slot_count; }
    bool offer(int slot, Offer &offer) const override { return colours_.offer(slot, offer); }
    void describe(int slot, char *text, size_t size) const override
    {
        colours_.describe(slot, text, size);
    }
    const char *kind() const override { return "http"; }

  private:
    struct Request;

    void on_ready(uint32_t events, int64_t now_ns) override;
    void run();
    unsigned connections() const;
    static MHD_Result answer(void *self, MHD_Connection *connection, const char *url,
                             const char *method, const char *version, const char *upload,
                             size_t *upload_size, void **request);
    static void completed(void *self, MHD_Connection *connection, void **request,
                          MHD_RequestTerminationCode code);
    static void connection_changed(void *self, MHD_Connection *connection, void **place,
                                   MHD_ConnectionNotificationCode code);
    MHD_Result begin(MHD_Connection *connection, std::string_view url, std::string_view method,
                     Request &request);
    MHD_Result answer_read(MHD_Connection *connection, std::string_view url);
    MHD_Result answer_change(MHD_Connection *connection, std::string_view url,
                             std::string_view method, const std::string &body);
    MHD_Result change_settings(MHD_Connection *connection, const std::string &body);
    MHD_Result change_effect(MHD_Connection *connection, std::string_view method,
                             const std::string &body, int64_t now_ns);
    MHD_Result change_scenes(MHD_Connection *connection, std::string_view url,
                             std::string_view method, const std::string &body, int64_t now_ns);
    void recall(const Scene &scene, int64_t now_ns);

    StatePublisher &publisher_;
    SettingsDesk &desk_;
    EffectInput &effect_;
    AccessRules rules_;
    HostNames hosts_;
    HttpColours colours_;
    EventStreams events_;
    ConnectionBook book_{most_connections, most_per_address};
    MHD_Daemon *daemon_ = nullptr;
};

} // namespace ambx::bridge
