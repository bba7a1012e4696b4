// Raw LED colours over UDP, the simplest output of the common grabbers. The
// protocol has no goodbye: a sender is live while its datagrams keep coming,
// and gone after a silence (the same as an E1.31 source's unless its header
// says otherwise).
#pragma once

#include "tools/ambx-bridge/drop_notices.h"
#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/poller.h"
#include "tools/ambx-bridge/raw_leds.h"

#include <netinet/in.h>

namespace ambx::bridge {

// Raw UDP carries no priority: it meets each protocol's default as an equal.
constexpr int udp_raw_rank = 100;

class UdpRawInput final : public Input, private Watcher {
  public:
    // With `verbose`, dropped datagrams are said, once a minute per sender.
    UdpRawInput(const LedGroups &groups, bool verbose) : groups_(groups), verbose_(verbose) {}
    ~UdpRawInput() override;

    // False, with the message printed, when the port cannot be had or watched.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t now_ns) override;
    int64_t next_change_ns() const override;
    int offer_slots() const override { return 1; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "udp-raw"; }

  private:
    void on_ready(uint32_t events, int64_t now_ns) override;
    void say_dropped(const sockaddr_in &sender, RawFault fault, size_t size, int64_t now_ns);

    LedGroups groups_;
    bool verbose_;
    int fd_ = -1;
    bool live_ = false;
    int64_t live_since_ns_ = 0;
    int64_t last_ns_ = 0;
    int64_t silence_ns_ = udp_raw_silence_ns;
    sockaddr_in sender_{};
    LedStrip strip_;
    protocol::Colours colours_{};
    DropNotices notices_;
};

} // namespace ambx::bridge
