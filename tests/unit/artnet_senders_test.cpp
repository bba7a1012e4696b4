/*
 * Checks which Art-Net sender a bridge follows when several send to the same universe, and how it
 * names that sender. Each test feeds packets to an ArtnetSenders through send(), with times in
 * nanoseconds that the test picks itself, so nothing waits on a real clock. Each packet carries
 * one level in all its channels, which lets shown() tell from a single colour whose data is
 * winning.
 */
#include "tools/ambx-bridge/artnet/artnet_senders.h"

#include "tests/support/artnet_packets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

using ambx::bridge::ArtnetSenders;
using ambx::bridge::E131Outcome;

constexpr int64_t second = 1'000'000'000;

sockaddr_in peer(const char *address, uint16_t port)
{
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    sender.sin_port = htons(port);
    inet_pton(AF_INET, address, &sender.sin_addr);
    return sender;
}

// Builds a real packet and parses it before handing it over, so the senders see what the packet
// reader produces. Returns the verdict of accept_dmx.
E131Outcome send(ArtnetSenders &senders, const sockaddr_in &from, uint8_t sequence,
                 uint16_t port_address, uint8_t level, int64_t now_ns)
{
    const std::vector<uint8_t> bytes =
        ambx::test::artnet_dmx(sequence, port_address, std::vector<uint8_t>(16, level));
    const auto reading = ambx::bridge::read_artnet_packet(bytes);
    EXPECT_EQ(reading.fault, ambx::bridge::ArtnetFault::none);
    return senders.accept_dmx(reading.dmx, from, now_ns);
}

// 0 stands for no winner, so a test that uses this must send levels above 0.
uint8_t shown(const ArtnetSenders &senders)
{
    const auto *winner = senders.winner();
    return winner == nullptr ? 0 : winner->colours[0].red;
}

std::string described(const ArtnetSenders &senders)
{
    char text[160] = "";
    senders.describe_winner(text, sizeof text);
    return text;
}

const sockaddr_in desk = peer("10.0.0.5", 6454), tablet = peer("10.0.0.6", 6454);

// The step from the last number decides. 10 to 5 is 5 back and late, 30 to 10 is 20 back and taken
// as a restart, and 255 to 1 is a step of 2 ahead once the byte wraps.
TEST(ArtnetSendersTest, TheSequenceRuleOfE131AndZeroForUnnumbered)
{
    struct Case {
        const char *what;
        uint8_t first, second;
        E131Outcome outcome;
    } const cases[] = {
        {"ahead", 10, 11, E131Outcome::taken},
        {"round from 255 to 1", 255, 1, E131Outcome::taken},
        {"a repeat", 10, 10, E131Outcome::late},
        {"going back", 10, 5, E131Outcome::late},
        {"back by 20 or more: the sender started again", 30, 10, E131Outcome::taken},
        {"unnumbered", 0, 0, E131Outcome::taken},
    };
    for (const Case &c : cases) {
        // Fresh senders for each case, so that no sequence number carries over from the one
        // before.
        ArtnetSenders senders(0, 1);
        ASSERT_EQ(send(senders, desk, c.first, 0, 1, 0), E131Outcome::taken) << c.what;
        EXPECT_EQ(send(senders, desk, c.second, 0, 2, 1), c.outcome) << c.what;
    }
}

// The tablet goes live at 1 s, after the desk, and keeps winning even when the desk sends again at
// 2 s. That later packet is still stored: once the tablet is lost, the desk shows 11, not its
// earlier 10.
TEST(ArtnetSendersTest, LatestLiveSenderWinsAndSilenceDropsIt)
{
    ArtnetSenders senders(3, 1);
    EXPECT_EQ(send(senders, desk, 1, 4, 9, 0), E131Outcome::other_universe);
    EXPECT_EQ(senders.winner(), nullptr);
    send(senders, desk, 1, 3, 10, 0);
    send(senders, tablet, 1, 3, 20, second);
    EXPECT_EQ(shown(senders), 20);
    send(senders, desk, 2, 3, 11, 2 * second);
    EXPECT_EQ(shown(senders), 20); // the desk went live first
    EXPECT_EQ(senders.winner()->priority, ambx::bridge::e131_default_priority);
    // Exactly one loss time after the tablet's only packet, so the limit itself already counts as
    // silence. The desk, last heard at 2 s, has one second left.
    senders.forget_silent(second + ambx::bridge::e131_source_loss_ns);
    EXPECT_EQ(shown(senders), 11);
    EXPECT_EQ(senders.next_loss_ns(), 2 * second + ambx::bridge::e131_source_loss_ns);
}

// Senders are told apart by port as well as address: these share one address. All send at time 0,
// so none has fallen silent to make room for the last.
TEST(ArtnetSendersTest, AFewSendersAtOnceAndNoMore)
{
    ArtnetSenders senders(0, 1);
    for (uint16_t port = 1; port <= ambx::bridge::E131Sources::most_sources; ++port)
        EXPECT_EQ(send(senders, peer("10.0.0.5", port), 1, 0, 1, 0), E131Outcome::taken);
    EXPECT_EQ(send(senders, peer("10.0.0.5", 100), 1, 0, 1, 0), E131Outcome::no_room);
}

TEST(ArtnetSendersTest, ANodeGoesByItsShortNameOnceKnown)
{
    ArtnetSenders senders(7, 1);
    send(senders, desk, 1, 7, 1, 0);
    EXPECT_EQ(described(senders), "Art-Net from 10.0.0.5:6454, universe 7");
    const std::vector<uint8_t> reply = ambx::test::artnet_poll_reply("Desk\x01One");
    const auto reading = ambx::bridge::read_artnet_packet(reply);
    // The name is learnt for an address without a port, while DMX senders are kept by both. The
    // control character in it must come out as a question mark.
    senders.learn_name(desk.sin_addr, reading.short_name);
    send(senders, desk, 2, 7, 1, 1);
    EXPECT_EQ(described(senders), "Art-Net node \"Desk?One\" at 10.0.0.5:6454, universe 7");
    // Names of more nodes than are kept: the first learnt makes room.
    for (int i = 0; i < 8; ++i)
        senders.learn_name(peer(("10.0.1." + std::to_string(i)).c_str(), 1).sin_addr,
                           reading.short_name);
    // The desk is still a live sender here; only its name has been pushed out, so the description
    // falls back to the address.
    send(senders, desk, 3, 7, 1, 2);
    EXPECT_EQ(described(senders), "Art-Net from 10.0.0.5:6454, universe 7");
}

} // namespace
