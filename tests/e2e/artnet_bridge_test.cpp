// ambx-bridge's Art-Net input as a whole, on its socket and a FIFO of its
// own: ArtDmx of the chosen port address from the start channel, bad and late
// packets dropped and said, an ArtPoll answered, senders named as their
// ArtPollReply names them, and Art-Net ranked as an E1.31 sender of the
// default priority.
#include "tests/support/artnet_packets.h"
#include "tests/support/bridge_peers.h"
#include "tests/support/bridge_under_test.h"
#include "testing/e131_builder/e131_builder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ambx {
namespace {

using test::artnet_dmx;
using test::frame_bytes;

std::string one_colour(uint32_t c) { return frame_bytes(c, c, c, c, c); }

std::vector<uint8_t> five(uint32_t colour)
{
    return test::five_colours(colour, colour, colour, colour, colour);
}

class ArtnetBridgeTest : public test::BridgeUnderTest {
  protected:
    ArtnetBridgeTest() : BridgeUnderTest(AMBX_BRIDGE, {.e131 = true, .artnet = true}) {}

    void start(const std::vector<std::string> &switches = {})
    {
        start_bridge(switches, "Art-Net on UDP port");
    }
};

TEST_F(ArtnetBridgeTest, ChannelsFromTheStartChannelOfThePortAddress)
{
    start({"--artnet-universe", "291", "--channel", "3"});
    test::DatagramSender desk(artnet_port);
    std::vector<uint8_t> levels = {9, 9};
    const auto colours = test::five_colours(0x010203, 0x102030, 0xFF0000, 0x00FF00, 0x0000FF);
    levels.insert(levels.end(), colours.begin(), colours.end());
    levels.push_back(0); // an even count
    desk.send(artnet_dmx(1, 0x123, levels));
    EXPECT_TRUE(frame_seen(frame_bytes(0x010203, 0x102030, 0xFF0000, 0x00FF00, 0x0000FF)));
    EXPECT_TRUE(
        bridge->wait_for_error("showing Art-Net from " + desk.name() + ", universe 291", bound))
        << bridge->err();
}

// Each bad packet carries red; a sound one then carries green. Red must never
// reach the pipe; with -v each sender's mistake is said.
TEST_F(ArtnetBridgeTest, BadForeignAndLatePacketsAreDropped)
{
    start();
    test::DatagramSender desk(artnet_port), other(artnet_port);
    std::vector<uint8_t> oversized = artnet_dmx(1, 0, std::vector<uint8_t>(512, 0xFF));
    oversized.resize(700, 0xFF);
    other.send(artnet_dmx(1, 1, five(0xFF0000)));      // another universe
    other.send(artnet_dmx(1, 0, five(0xFF0000), 20));  // a length past the data
    other.send(artnet_dmx(1, 0, five(0xFF0000), 510)); // far past
    other.send(oversized);
    other.send(std::vector<uint8_t>(40, 0xA5)); // not Art-Net
    // Fifteen channels, an odd count: taken, as every sender means it.
    desk.send(artnet_dmx(10, 0, five(0x00FF00)));
    ASSERT_TRUE(frame_seen(one_colour(0x00FF00)));
    desk.send(artnet_dmx(9, 0, five(0xFF0000))); // going back
    desk.send(artnet_dmx(11, 0, five(0x0000FF)));
    ASSERT_TRUE(frame_seen(one_colour(0x0000FF)));
    for (const std::string &frame : recorder.openings())
        EXPECT_NE(frame, one_colour(0xFF0000)) << "a dropped packet reached the lights";
    EXPECT_TRUE(bridge->wait_for_error(
        "Art-Net from " + desk.name() + " dropped (33 bytes): late or repeated", bound))
        << bridge->err();
    EXPECT_TRUE(bridge->wait_for_error("Art-Net from " + other.name() +
                                           " dropped (33 bytes): a channel count of none, past "
                                           "512 or other than the datagram's",
                                       bound))
        << bridge->err();
}

// A console's poll is answered with a node of this machine's address with
// one output port of the port address.
class Console {
  public:
    // With `shared_port`, bound to it on every address as a console on this
    // machine binds the Art-Net port beside the bridge; else on a port of its own.
    explicit Console(uint16_t shared_port = 0) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        const int yes = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_port = htons(shared_port);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr *>(&own), sizeof own) == 0;
    }
    ~Console() { close(fd_); }
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    bool bound() const { return bound_; }
    void poll_node(uint16_t port, const char *address = "127.0.0.1")
    {
        sockaddr_in node{};
        node.sin_family = AF_INET;
        node.sin_port = htons(port);
        inet_pton(AF_INET, address, &node.sin_addr);
        const std::vector<uint8_t> packet = test::artnet_poll();
        sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&node),
               sizeof node);
    }
    // The first datagram that comes within the bound, or nothing.
    std::vector<uint8_t> reply()
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 10'000) != 1) return {};
        std::vector<uint8_t> bytes(600);
        const ssize_t size = recv(fd_, bytes.data(), bytes.size(), 0);
        bytes.resize(size < 0 ? 0 : static_cast<size_t>(size));
        return bytes;
    }

  private:
    int fd_;
    bool bound_ = false;
};

void expect_node(const std::vector<uint8_t> &reply, uint16_t port_address)
{
    ASSERT_EQ(reply.size(), 239u);
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 8), std::string("Art-Net\0", 8));
    EXPECT_EQ(reply[8] | reply[9] << 8, 0x2100);
    EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 10, reply.begin() + 14),
              std::vector<uint8_t>({127, 0, 0, 1}));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&reply[26])), "ambx-bridge");
    EXPECT_EQ(reply[18] << 8 | reply[19] << 4 | reply[190], port_address);
    EXPECT_EQ(reply[173], 1);
}

// Sent to the bridge's address or to the loopback network's broadcast,
// which comes to no address in particular.
TEST_F(ArtnetBridgeTest, APollIsAnsweredWithTheNode)
{
    start({"--artnet-universe", std::to_string(0x7ABC)});
    for (const char *to : {"127.0.0.1", "127.255.255.255"}) {
        SCOPED_TRACE(to);
        Console console;
        ASSERT_TRUE(console.bound());
        console.poll_node(artnet_port, to);
        expect_node(console.reply(), 0x7ABC);
    }
}

// A console on this machine that shares the port would lose a reply sent to
// its address, which the bridge's own socket of that address takes: it gets
// the reply by its network's broadcast. The bridge hears that broadcast too,
// and does not take its own name for a sender's of that address.
TEST_F(ArtnetBridgeTest, AConsoleBesideTheBridgeOnItsPortGetsItsReply)
{
    start();
    Console console(artnet_port);
    ASSERT_TRUE(console.bound());
    console.poll_node(artnet_port);
    expect_node(console.reply(), 0);
    test::DatagramSender desk(artnet_port);
    desk.send(artnet_dmx(1, 0, five(0x405060)));
    EXPECT_TRUE(frame_seen(one_colour(0x405060)));
    EXPECT_TRUE(bridge->wait_for_error("showing Art-Net from " + desk.name(), bound))
        << bridge->err();
}

TEST_F(ArtnetBridgeTest, ANodeIsNamedByItsPollReply)
{
    start();
    test::DatagramSender desk(artnet_port);
    desk.send(test::artnet_poll_reply("Lighting Desk"));
    desk.send(artnet_dmx(0, 0, five(0x203040)));
    EXPECT_TRUE(frame_seen(one_colour(0x203040)));
    EXPECT_TRUE(
        bridge->wait_for_error("showing Art-Net node \"Lighting Desk\" at " + desk.name(), bound))
        << bridge->err();
}

// Art-Net ranks as an E1.31 sender of priority 100: the one that went live
// last wins between them, and a higher E1.31 priority wins over both.
TEST_F(ArtnetBridgeTest, RankedAsAnE131SenderOfTheDefaultPriority)
{
    start();
    test::DatagramSender desk(artnet_port);
    test::E131Fields e131;
    e131.slots = five(0x0000FF);
    test::send_datagram(e131_port, test::e131_packet(e131));
    const auto blue = frame_seen(one_colour(0x0000FF));
    ASSERT_TRUE(blue);
    desk.send(artnet_dmx(1, 0, five(0x00FF00)));
    const auto green = frame_seen(one_colour(0x00FF00), *blue);
    ASSERT_TRUE(green) << bridge->err();
    e131.priority = 101;
    e131.sequence = 1;
    e131.slots = five(0xFF0000);
    test::send_datagram(e131_port, test::e131_packet(e131));
    EXPECT_TRUE(frame_seen(one_colour(0xFF0000), *green)) << bridge->err();
}

} // namespace
} // namespace ambx
