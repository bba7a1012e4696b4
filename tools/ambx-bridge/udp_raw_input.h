// Raw LED colours over UDP, the simplest output of the common grabbers. The
// protocol has no goodbye: a sender is live while its datagrams keep coming,
// and gone after the same silence as an E1.31 source.
#pragma once

#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/poller.h"
#include "tools/ambx-bridge/raw_leds.h"

#include <netinet/in.h>

namespace ambx::bridge {

// Raw UDP carries no priority: it meets each protocol's default as an equal.
constexpr int udp_raw_rank = 100;
constexpr int64_t udp_raw_silence_ns = 2'500'000'000;

class UdpRawInput final : public Input, private Watcher {
  public:
    explicit UdpRawInput(const LedGroups &groups) : groups_(groups) {}
    ~UdpRawInput() override;

    // False, with the message printed, when the port cannot be had.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t now_ns) override;
    int64_t next_change_ns() const override;
    int offer_slots() const override { return 1; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "udp-raw"; }

  private:
    void on_ready(uint32_t events, int64_t now_ns) override;

    LedGroups groups_;
    int fd_ = -1;
    bool live_ = false;
    int64_t live_since_ns_ = 0;
    int64_t last_ns_ = 0;
    sockaddr_in sender_{};
    frames::Colours colours_{};
};

} // namespace ambx::bridge
