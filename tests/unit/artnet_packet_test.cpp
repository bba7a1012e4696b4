/*
 * Checks how Art-Net packets are read and how a node's poll reply is written. A table of whole and
 * damaged packets goes through read_artnet_packet, which reports a fault and a kind separately.
 * The other tests look at the decoded DMX fields, and at a reply that is both read back through
 * the same reader and compared byte by byte at fixed offsets.
 */
#include "tools/ambx-bridge/artnet/artnet_packet.h"

#include "tests/support/artnet_packets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

using ambx::bridge::ArtnetFault;
using ambx::bridge::ArtnetKind;
using ambx::bridge::read_artnet_packet;
using ambx::test::artnet_dmx;
using Bytes = std::vector<uint8_t>;

// Takes the packet by value, so the caller's copy stays intact and one good packet can serve
// several damaged cases. The index is not checked: `at` must lie inside the packet.
Bytes with_byte(Bytes bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

TEST(ArtnetPacketTest, EachKindAndFaultIsTold)
{
    const Bytes levels(6, 9);
    const Bytes dmx = artnet_dmx(1, 0, levels);
    const Bytes reply = ambx::test::artnet_poll_reply("desk");
    // The extra byte is added after the packet is built, so its length field does not count it.
    // The expected fault is therefore length, not size.
    Bytes oversized = artnet_dmx(1, 0, Bytes(512, 1));
    oversized.push_back(0);
    // A faulty packet is still expected to tell its kind once its identifier and opcode can be
    // read: 17 bytes of an ArtDmx packet give a size fault but kind dmx, while a wrong identifier
    // gives other. The length field must match the data exactly, so 8 and 4 are both refused over
    // six levels.
    struct Case {
        const char *what;
        Bytes bytes;
        ArtnetFault fault;
        ArtnetKind kind;
    } const cases[] = {
        {"ArtDmx", dmx, ArtnetFault::none, ArtnetKind::dmx},
        {"all 512 channels", artnet_dmx(1, 0, Bytes(512, 1)), ArtnetFault::none, ArtnetKind::dmx},
        {"ArtPoll", ambx::test::artnet_poll(), ArtnetFault::none, ArtnetKind::poll},
        {"ArtPollReply", reply, ArtnetFault::none, ArtnetKind::poll_reply},
        {"ArtSync",
         {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x52, 0, 14, 0, 0},
         ArtnetFault::none,
         ArtnetKind::other},
        {"empty", {}, ArtnetFault::size, ArtnetKind::other},
        {"a header cut short", Bytes(dmx.begin(), dmx.begin() + 17), ArtnetFault::size,
         ArtnetKind::dmx},
        {"a poll reply without its names", Bytes(reply.begin(), reply.begin() + 40),
         ArtnetFault::size, ArtnetKind::poll_reply},
        {"another identifier", with_byte(dmx, 3, '_'), ArtnetFault::identifier, ArtnetKind::other},
        {"protocol 13", with_byte(dmx, 11, 13), ArtnetFault::version, ArtnetKind::dmx},
        {"length past the data", artnet_dmx(1, 0, levels, 8), ArtnetFault::length, ArtnetKind::dmx},
        {"length short of the data", artnet_dmx(1, 0, levels, 4), ArtnetFault::length,
         ArtnetKind::dmx},
        {"no channels", artnet_dmx(1, 0, {}), ArtnetFault::length, ArtnetKind::dmx},
        {"513 channels", artnet_dmx(1, 0, Bytes(513, 1)), ArtnetFault::length, ArtnetKind::dmx},
        {"one byte past the largest", oversized, ArtnetFault::length, ArtnetKind::dmx},
        {"an odd count", artnet_dmx(1, 0, Bytes(15, 1)), ArtnetFault::none, ArtnetKind::dmx},
    };
    for (const Case &c : cases) {
        const auto reading = read_artnet_packet(c.bytes);
        EXPECT_EQ(reading.fault, c.fault) << c.what;
        EXPECT_EQ(reading.kind, c.kind) << c.what;
    }
}

// Port address 0x7F35 travels as SubUni 0x35 and Net 0x7F. Setting byte 15, the Net byte, to 0xFF
// must still give 0x7F35, because only its low seven bits count.
TEST(ArtnetPacketTest, DmxFieldsAndThePortAddressOfNetAndSubUni)
{
    const Bytes bytes = artnet_dmx(200, 0x7F35, {1, 2, 3, 4});
    const auto reading = read_artnet_packet(bytes);
    ASSERT_EQ(reading.fault, ArtnetFault::none);
    EXPECT_EQ(reading.dmx.sequence, 200);
    EXPECT_EQ(reading.dmx.port_address, 0x7F35);
    EXPECT_EQ(Bytes(reading.dmx.levels.begin(), reading.dmx.levels.end()), Bytes({1, 2, 3, 4}));
    // Net has 7 bits: the top bit of its byte is not part of the address.
    EXPECT_EQ(read_artnet_packet(with_byte(bytes, 15, 0xFF)).dmx.port_address, 0x7F35);
}

// Port address 0x1234 is split three ways in the reply: Net 0x12, Sub-Net 3 and Universe 4.
TEST(ArtnetPacketTest, PollReplyNamesAndTheNodeAsConsolesReadIt)
{
    ambx::bridge::ArtnetNode node;
    // inet_pton stores the address in network order, the order in which bytes 10 to 13 of the
    // reply must carry it.
    inet_pton(AF_INET, "192.168.1.20", &node.address);
    node.port_address = 0x1234;
    node.short_name = "a short name longer than seventeen";
    node.long_name = "long";
    const auto reply = ambx::bridge::artnet_poll_reply(node);
    // An assertion rather than an expectation, because the fixed offsets below, up to 190, need
    // the full size.
    ASSERT_EQ(reply.size(), 239u);
    const Bytes bytes(reply.begin(), reply.end());
    const auto reading = read_artnet_packet(bytes);
    ASSERT_EQ(reading.kind, ArtnetKind::poll_reply);
    // Read as a C string, so this also needs the terminating zero: the name is cut to 17
    // characters to leave room for it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reading.short_name.data())),
              "a short name long");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&reply[44])), "long");
    EXPECT_EQ(Bytes(&reply[10], &reply[14]), Bytes({192, 168, 1, 20}));
    // The port is sent low byte first: 6454 is 0x1936, so byte 14 holds 0x36 and byte 15 holds
    // 0x19.
    EXPECT_EQ(reply[14] | reply[15] << 8, 6454);
    EXPECT_EQ(reply[18], 0x12);  // Net
    EXPECT_EQ(reply[19], 0x03);  // Sub-Net
    EXPECT_EQ(reply[173], 1);    // one port
    EXPECT_EQ(reply[174], 0x80); // that outputs DMX from the network
    EXPECT_EQ(reply[190], 0x04); // its Universe
}

} // namespace
