// The network side of ambx-bridge as the tests see it: free ports to give it,
// datagrams to send it, and a light-server client that talks line by line.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambx::test {

// A port that nothing listens on right now, of the given socket type
// (SOCK_DGRAM or SOCK_STREAM), on 127.0.0.1.
uint16_t free_port(int type);

// To 127.0.0.1, or to another IPv4 address such as a multicast group.
void send_datagram(uint16_t port, const std::vector<uint8_t> &bytes,
                   const char *address = "127.0.0.1");

// A UDP socket of its own towards a port on 127.0.0.1: every datagram it
// sends comes from the same sender, as a program sending a stream would.
class DatagramSender {
  public:
    explicit DatagramSender(uint16_t port);
    ~DatagramSender();
    DatagramSender(const DatagramSender &) = delete;
    DatagramSender &operator=(const DatagramSender &) = delete;

    void send(const std::vector<uint8_t> &bytes);
    // "127.0.0.1:PORT", as the receiver names this sender.
    std::string name() const;

  private:
    int fd_;
};

// An address of the documentation range 192.0.2.0/24 on this host, for a
// client that the bridge must treat as another machine. Only that range:
// scripts/test-all puts 192.0.2.1 on the loopback of a private network
// namespace, so that no packet of these tests goes to a real network.
std::optional<in_addr> other_address();

// One connection to a light server on 127.0.0.1, or from and to `from`.
class LightClient {
  public:
    explicit LightClient(uint16_t port, std::optional<in_addr> from = std::nullopt);
    ~LightClient();
    LightClient(const LightClient &) = delete;
    LightClient &operator=(const LightClient &) = delete;

    bool connected() const { return fd_ >= 0; }
    // The client's own port, as the server sees it as its peer's.
    uint16_t local_port() const;
    // False when the server no longer takes bytes.
    bool send(const std::string &text);
    // Half-closes the connection: the server sees the end of what it is sent.
    void finish_sending();
    // What arrives within the bound, up to and with the `lines`-th line end.
    std::string read_lines(int lines, std::chrono::milliseconds bound);
    // True once the server has closed the connection, within the bound.
    bool closed_by_server(std::chrono::milliseconds bound);

  private:
    int fd_ = -1;
};

// The frame that ambx-bridge writes for five packed colours.
std::string frame_bytes(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);

} // namespace ambx::test
