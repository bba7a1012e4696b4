// The UDP inputs on real sockets beside another program of the same port,
// bound as OLA's olad and most receivers bind it (every address,
// SO_REUSEADDR): the unicast sent to the bridge is never taken from it
// without a word, whichever program came first. (The multicast shared with
// another receiver is the bridge's end-to-end test: qemu-user, which runs
// these tests in the cross build, cannot set IP_MULTICAST_ALL.)
#include "tools/ambx-bridge/artnet/artnet_input.h"
#include "tools/ambx-bridge/e131_input.h"
#include "tools/ambx-bridge/udp_raw_input.h"

#include "frames/clock.h"
#include "tests/support/artnet_packets.h"
#include "testing/e131_builder/e131_builder.h"
#include "tests/support/bridge_peers.h"
#include "tests/support/own_network.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ambx::bridge::Endpoint;
using ambx::bridge::Poller;

enum class Kind { e131, raw, artnet };
struct Input {
    const char *name;
    Kind kind;
};
const Input inputs[] = {{"E1.31", Kind::e131}, {"raw UDP", Kind::raw}, {"Art-Net", Kind::artnet}};

struct Started {
    std::unique_ptr<ambx::bridge::Input> input;
    bool listening = false;
};

Started start(const Input &kind, uint16_t port, Poller &poller)
{
    const Endpoint endpoint{true, {htonl(INADDR_ANY)}, port};
    Started started;
    if (kind.kind == Kind::e131) {
        auto e131 = std::make_unique<ambx::bridge::E131Input>(1, 1, false);
        started.listening = e131->start(endpoint, poller);
        started.input = std::move(e131);
    } else if (kind.kind == Kind::artnet) {
        auto artnet = std::make_unique<ambx::bridge::ArtnetInput>(0, 1, false);
        started.listening = artnet->start(endpoint, poller);
        started.input = std::move(artnet);
    } else {
        auto raw = std::make_unique<ambx::bridge::UdpRawInput>(ambx::bridge::LedGroups{}, false);
        started.listening = raw->start(endpoint, poller);
        started.input = std::move(raw);
    }
    return started;
}

// How the other program binds the port.
struct Other {
    const char *name;
    bool reuse_address;
    bool reuse_port;
};
const Other olad{"SO_REUSEADDR, as olad", true, false};
const Other others[] = {
    olad,
    {"SO_REUSEADDR and SO_REUSEPORT", true, true},
    {"neither", false, false},
};

struct Socket {
    ~Socket()
    {
        if (fd >= 0) close(fd);
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
};

// 0, or the errno of the failed bind.
int bind_as(const Socket &socket, const char *address, uint16_t port, const Other &other)
{
    const int yes = 1;
    if (other.reuse_address) setsockopt(socket.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (other.reuse_port) setsockopt(socket.fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address, &where.sin_addr);
    return bind(socket.fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) == 0 ? 0
                                                                                          : errno;
}

// Runs the poller until the input offers colours, within a bound.
bool offers_within_a_bound(Poller &poller, const ambx::bridge::Input &input,
                           const std::function<void()> &send)
{
    ambx::bridge::Offer offer;
    for (int round = 0; round < 200 && !input.offer(0, offer); ++round) {
        send();
        poller.wait_until(ambx::frames::monotonic_ns() + 10'000'000);
    }
    return input.offer(0, offer);
}

std::vector<uint8_t> e131_packet()
{
    ambx::test::E131Fields fields;
    fields.slots = ambx::test::five_colours(0x102030, 0x102030, 0x102030, 0x102030, 0x102030);
    return ambx::test::e131_packet(fields);
}

std::vector<uint8_t> datagram_for(const Input &kind)
{
    switch (kind.kind) {
    case Kind::e131: return e131_packet();
    case Kind::artnet: return ambx::test::artnet_dmx(1, 0, std::vector<uint8_t>(15, 0x40));
    case Kind::raw: break;
    }
    return std::vector<uint8_t>(15, 0x40);
}

// E1.31 and Art-Net let olad bind the port after the bridge, to send from
// it; the bridge keeps the unicast all the same. Raw UDP has no reason to
// share.
TEST(UdpPortSharingTest, NoProgramTakesTheUnicastOfAnotherWithoutAWord)
{
    for (const Input &kind : inputs) {
        for (const Other &other : others) {
            SCOPED_TRACE(std::string(kind.name) + " beside a program with " + other.name);
            const uint16_t port = ambx::test::free_port(SOCK_DGRAM);
            {
                Poller poller;
                const Started bridge = start(kind, port, poller);
                ASSERT_TRUE(bridge.listening);
                Socket second;
                const bool shared = kind.kind != Kind::raw && other.reuse_address;
                ASSERT_EQ(bind_as(second, "0.0.0.0", port, other), shared ? 0 : EADDRINUSE);
                const auto datagram = datagram_for(kind);
                EXPECT_TRUE(offers_within_a_bound(poller, *bridge.input, [&] {
                    ambx::test::send_datagram(port, datagram);
                })) << "the bridge lost its unicast";
                char byte;
                EXPECT_LT(recv(second.fd, &byte, 1, MSG_DONTWAIT), 0)
                    << "the other program took unicast meant for the bridge";
            }
            Socket first;
            ASSERT_EQ(bind_as(first, "0.0.0.0", port, other), 0);
            Poller poller;
            testing::internal::CaptureStderr();
            const Started bridge = start(kind, port, poller);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(bridge.listening) << "the bridge took the port beside the other program";
            EXPECT_NE(said.find("Address already in use"), std::string::npos) << said;
        }
    }
}

// A machine gets its network address after the bridge started.
TEST(UdpPortSharingTest, E131UnicastReachesAnAddressThatCameLater)
{
    ambx::test::OwnNetwork network;
    if (!network.missing().empty()) GTEST_SKIP() << network.missing();
    const uint16_t port = ambx::test::free_port(SOCK_DGRAM);
    Poller poller;
    const Started bridge = start(inputs[0], port, poller);
    ASSERT_TRUE(bridge.listening);
    ASSERT_TRUE(network.add_loopback_address("127.0.0.2"));
    const auto packet = e131_packet();
    EXPECT_TRUE(offers_within_a_bound(
        poller, *bridge.input, [&] { ambx::test::send_datagram(port, packet, "127.0.0.2"); }));
}

} // namespace
