// Art-Net on its UDP port: ArtDmx of one port address, unicast and broadcast,
// and an ArtPollReply to each ArtPoll, so that consoles list the bridge as a
// node of that port address.
#pragma once

#include "tools/ambx-bridge/artnet/artnet_senders.h"
#include "tools/ambx-bridge/drop_notices.h"
#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/poller.h"
#include "tools/ambx-bridge/unicast_sockets.h"

#include <netinet/in.h>

namespace ambx::bridge {

class ArtnetInput final : public Input, private UnicastSockets::Reader, private Watcher {
  public:
    // With `verbose`, dropped packets are said, once a minute per sender.
    ArtnetInput(uint16_t port_address, int first_channel, bool verbose)
        : senders_(port_address, first_channel), port_address_(port_address), verbose_(verbose)
    {
    }
    ~ArtnetInput() override;

    // Takes the endpoint's port when no other program holds it, for unicast
    // as UnicastSockets takes it; on every address, broadcast comes in on a
    // socket of the port on no address in particular, shared with every
    // other program that binds the port so (each gets each broadcast). False,
    // with the message printed, when the port cannot be had.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t now_ns) override { senders_.forget_silent(now_ns); }
    int64_t next_change_ns() const override { return senders_.next_loss_ns(); }
    int offer_slots() const override { return 1; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "artnet"; }

  private:
    void on_ready(uint32_t events, int64_t now_ns) override; // the broadcast socket
    void read_datagrams(int fd, in_addr address, int64_t now_ns) override;
    void take(int fd, in_addr address, std::span<const uint8_t> datagram, size_t size,
              const sockaddr_in &sender, int64_t now_ns);
    void answer_poll(int fd, in_addr address, const sockaddr_in &poller);
    bool own_reply(std::span<const uint8_t> datagram) const;
    void say_dropped(const sockaddr_in &sender, const char *why, size_t size, int64_t now_ns);

    ArtnetSenders senders_;
    uint16_t port_address_;
    bool verbose_;
    DropNotices notices_;
    UnicastSockets unicast_{"Art-Net", *this};
    int broadcast_fd_ = -1;
    uint16_t port_ = 0;
    // The last reply sent, to know it when a broadcast of it comes back.
    std::array<uint8_t, artnet_poll_reply_size> reply_{};
};

} // namespace ambx::bridge
