// A UDP port taken for the unicast of this machine: a socket of each of its
// addresses, those that come later too, or of one address alone. The sockets
// share the port, so that a program that sends from it (olad) runs beside the
// bridge; yet a later program that binds the port on every address takes
// none of their unicast, since a socket of one address goes first.
#pragma once

#include "tools/ambx-bridge/endpoint.h"
#include "tools/ambx-bridge/poller.h"

#include <netinet/in.h>

#include <array>

namespace ambx::bridge {

class UnicastSockets {
  public:
    // Handed each socket that has datagrams waiting, with the address it is of.
    class Reader {
      public:
        virtual void read_datagrams(int fd, in_addr address, int64_t now_ns) = 0;

      protected:
        ~Reader() = default;
    };

    // `protocol` names the input in messages: "E1.31".
    UnicastSockets(const char *protocol, Reader &reader) : protocol_(protocol), reader_(reader) {}
    ~UnicastSockets();
    UnicastSockets(const UnicastSockets &) = delete;
    UnicastSockets &operator=(const UnicastSockets &) = delete;

    // Takes the endpoint's port when no other program holds it. False, with
    // the message printed, when the port cannot be had; addresses that come
    // later are followed on every address, or said to be missed.
    bool start(const Endpoint &endpoint, Poller &poller);
    // True when a socket of `address` takes its unicast: the address is this machine's.
    bool takes(in_addr address) const;

  private:
    struct Socket final : Watcher {
        Reader *reader = nullptr;
        int fd = -1;
        in_addr address{};
        void on_ready(uint32_t events, int64_t now_ns) override;
    };
    struct AddressNews final : Watcher {
        UnicastSockets *sockets = nullptr;
        int fd = -1;
        void on_ready(uint32_t events, int64_t now_ns) override;
    };

    bool listen_on_every_address();
    bool listen_on(in_addr address);
    void follow_addresses();

    const char *protocol_;
    Reader &reader_;
    uint16_t port_ = 0;
    Poller *poller_ = nullptr;
    // Addresses past these many are left without unicast, and said once.
    static constexpr int most_addresses = 16;
    std::array<Socket, most_addresses> unicast_{};
    int addresses_ = 0;
    bool said_too_many_ = false;
    AddressNews news_;
};

} // namespace ambx::bridge
