// E1.31 on its UDP port: unicast, and the multicast group of the universe.
#pragma once

#include "tools/ambx-bridge/drop_notices.h"
#include "tools/ambx-bridge/e131_sources.h"
#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/poller.h"
#include "tools/ambx-bridge/unicast_sockets.h"

#include <sys/socket.h>

#include <array>

namespace ambx::bridge {

class E131Input final : public Input, private UnicastSockets::Reader {
  public:
    // With `verbose`, dropped packets are said, once a minute per sender.
    E131Input(uint16_t universe, int first_channel, bool verbose)
        : sources_(universe, first_channel), universe_(universe), verbose_(verbose)
    {
    }
    ~E131Input() override;

    // Takes the endpoint's port when no other program holds it, for unicast
    // as UnicastSockets takes it. Multicast comes in on a socket of the
    // universe's group, joined on the interface of the endpoint's address
    // and shared with any receiver that binds the group too. False, with the
    // message printed, when the port cannot be had; a group that cannot be
    // joined is only a warning, since unicast still works, and the join is
    // tried again every few seconds: a bridge started before the network is
    // up gets its multicast once it is.
    bool start(const Endpoint &endpoint, Poller &poller);

    void advance(int64_t now_ns) override;
    int64_t next_change_ns() const override;
    int offer_slots() const override { return 1; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "e131"; }

  private:
    // The group's socket, handed back to the input when it is readable.
    struct Socket final : Watcher {
        E131Input *input = nullptr;
        int fd = -1;
        void on_ready(uint32_t events, int64_t now_ns) override;
    };

    bool join_group(int64_t now_ns);
    void read_datagrams(int fd, in_addr address, int64_t now_ns) override;
    void receive(int fd, int64_t now_ns);
    void take(size_t size, const sockaddr_in &sender, int64_t now_ns, const uint8_t *datagram);
    void say_dropped(const sockaddr_in &sender, const char *why, size_t size, int64_t now_ns);

    E131Sources sources_;
    uint16_t universe_;
    bool verbose_;
    DropNotices notices_;
    uint16_t port_ = 0;
    Poller *poller_ = nullptr;
    in_addr interface_{};
    UnicastSockets unicast_{"E1.31", *this};
    Socket group_;
    int64_t next_join_ns_ = frames::never; // frames::never once joined
    // Per wake-up: a flood on this port leaves the other inputs their turn.
    static constexpr int datagrams_per_call = 16;
    // One more byte than the largest packet, to see an oversized one.
    std::array<std::array<uint8_t, e131_largest_packet + 1>, datagrams_per_call> datagrams_;
    std::array<iovec, datagrams_per_call> buffers_{};
    std::array<sockaddr_in, datagrams_per_call> senders_{};
    std::array<mmsghdr, datagrams_per_call> messages_{};
};

// 239.255.hi.lo for universe hi * 256 + lo.
in_addr e131_multicast_group(uint16_t universe);

} // namespace ambx::bridge
