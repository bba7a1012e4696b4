// DDP on its UDP port, as LedFx, xLights and Hyperion's ddp device send it.
// The protocol has no goodbye: a sender is live while its packets keep
// coming, and gone after raw UDP's silence.
#pragma once

#include "tools/ambx-bridge/ddp/ddp_frames.h"
#include "tools/ambx-bridge/drop_notices.h"
#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/poller.h"

namespace ambx::bridge {

class DdpInput final : public Input, private Watcher {
  public:
    // With `verbose`, dropped packets are said, once a minute per sender.
    DdpInput(const LedGroups &groups, bool verbose) : frames_(groups), verbose_(verbose) {}
    ~DdpInput() override;

    // Holds the port alone, as raw UDP does. False, with the message
    // printed, when the port cannot be had or watched.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t now_ns) override { frames_.forget_silent(now_ns); }
    int64_t next_change_ns() const override { return frames_.next_loss_ns(); }
    int offer_slots() const override { return DdpFrames::most_senders; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "ddp"; }

  private:
    void on_ready(uint32_t events, int64_t now_ns) override;
    void take(std::span<const uint8_t> datagram, const sockaddr_in &sender, int64_t now_ns);
    void say_dropped(const sockaddr_in &sender, const char *why, size_t size, int64_t now_ns);

    DdpFrames frames_;
    bool verbose_;
    int fd_ = -1;
    DropNotices notices_;
};

} // namespace ambx::bridge
