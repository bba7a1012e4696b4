// ambx-bridge as a whole, on its sockets and a FIFO of its own: what reaches
// the pipe from each input, which input wins, when the lights go black, and
// that hostile input costs neither the process nor the other inputs.
#include "tests/support/bridge_peers.h"
#include "tests/support/bridge_under_test.h"
#include "tests/support/built_program.h"
#include "testing/process/child_process.h"
#include "testing/e131_builder/e131_builder.h"
#include "tests/support/fifo_recorder.h"
#include "tests/support/own_network.h"
#include "testing/process/run_process.h"
#include "tests/support/temp_fifo.h"
#include "tests/support/text_search.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using test::E131Fields;
using test::five_colours;
using test::frame_bytes;
using test::LightClient;

// Whole frames are compared as byte strings, so a match covers all five lights at once and a frame
// with only some lights dark does not count as black.
const std::string black = frame_bytes(0, 0, 0, 0, 0);

// Each test goes the same way: start() runs the bridge, a sender or client feeds one of its ports,
// and frame_seen() waits for a frame in what the recorder read from the pipe. frame_seen() yields
// a position in recorder.openings(), and tests hand that on to the next call so that a frame from
// before that step cannot satisfy it.
class BridgeTest : public test::BridgeUnderTest {
  protected:
    BridgeTest()
        : BridgeUnderTest(AMBX_BRIDGE, {.e131 = true, .udp_raw = true, .light_server = true})
    {
    }

    void start(const std::vector<std::string> &switches = {})
    {
        start_bridge(switches, "light server on TCP port");
    }

    // The fields go out as given and nothing here advances the sequence number. A test that sends
    // twice for one cid must raise it itself, or the bridge drops the second packet as late.
    void send_e131(E131Fields fields) { test::send_datagram(e131_port, test::e131_packet(fields)); }
};

// A sound packet that differs only in what the tests vary: the cid tells one source from another,
// the priority ranks them, and one colour fills all five lights so that one_colour() gives the
// frame to expect.
E131Fields sender(uint8_t cid, uint8_t priority, uint32_t colour)
{
    E131Fields fields;
    fields.cid_byte = cid;
    fields.priority = priority;
    fields.slots = five_colours(colour, colour, colour, colour, colour);
    return fields;
}

std::string one_colour(uint32_t c) { return frame_bytes(c, c, c, c, c); }

TEST_F(BridgeTest, E131ChannelsFromTheStartChannelOfTheUniverse)
{
    // Channel 4 skips three slots. The colours then fill slots 4 to 18, three for each of five
    // lights.
    start({"--universe", "300", "--channel", "4"});
    E131Fields fields;
    fields.universe = 300;
    // Filler for channels 1 to 3: a bridge that ignored --channel would show 090909 on the first
    // light.
    fields.slots = {9, 9, 9};
    // The five colours all differ, and the first two differ in each channel too, so swapped lights
    // or swapped red, green and blue would give another frame.
    const auto colours = five_colours(0x010203, 0x102030, 0xFF0000, 0x00FF00, 0x0000FF);
    fields.slots.insert(fields.slots.end(), colours.begin(), colours.end());
    send_e131(fields);
    EXPECT_TRUE(frame_seen(frame_bytes(0x010203, 0x102030, 0xFF0000, 0x00FF00, 0x0000FF)));
    EXPECT_TRUE(bridge->wait_for_error("showing E1.31 source \"test sender\", universe 300", bound))
        << bridge->err();
}

// Each class of bad packet carries red; a sound one then carries green. Red
// must never reach the pipe.
TEST_F(BridgeTest, MalformedAndForeignE131PacketsAreDropped)
{
    start();
    std::vector<std::vector<uint8_t>> bad;
    // Each spoiler starts from a fresh sound packet and breaks one thing, so a check that stopped
    // working lets its own red packet through instead of hiding behind another check.
    auto spoilt = [&](auto spoil) {
        auto packet = test::e131_packet(sender(1, 100, 0xFF0000));
        spoil(packet);
        bad.push_back(packet);
    };
    spoilt([](auto &p) { p.resize(100); });         // truncated
    // The headers take 126 bytes and a full universe 512 slots, so 638 bytes is the longest sound
    // packet and 700 is past it.
    spoilt([](auto &p) { p.resize(700, 0xFF); });   // oversized
    spoilt([](auto &p) { p[4] = 'X'; });            // not ACN
    spoilt([](auto &p) { p[21] = 8; });             // root vector: sync
    spoilt([](auto &p) { p[43] = 3; });             // framing vector
    spoilt([](auto &p) { p[117] = 0; });            // DMP vector
    // Fifteen slots and the start code make a count of 16; raised to 17, it no longer agrees with
    // the bytes that follow.
    spoilt([](auto &p) { p[124] += 1; });           // value count
    // The highest priority is 200, so 201 is the first value out of range.
    spoilt([](auto &p) { p[108] = 201; });          // priority
    // At 200 bytes the junk is within the allowed lengths, so it has to be refused by its content.
    bad.push_back(std::vector<uint8_t>(200, 0xA5)); // junk
    // This packet and the two after it are well formed. They are dropped for what they say:
    // another universe, preview data, and a start code other than zero.
    E131Fields other_universe = sender(1, 100, 0xFF0000);
    other_universe.universe = 2;
    bad.push_back(test::e131_packet(other_universe));
    E131Fields preview = sender(1, 100, 0xFF0000);
    preview.preview = true;
    bad.push_back(test::e131_packet(preview));
    E131Fields other_data = sender(1, 100, 0xFF0000);
    other_data.start_code = 0xDD;
    bad.push_back(test::e131_packet(other_data));
    for (const auto &packet : bad) test::send_datagram(e131_port, packet);

    E131Fields good = sender(1, 100, 0x00FF00);
    // Starting at 1 leaves 0 free for the late packet below, which is one step behind and so out
    // of order.
    good.sequence = 1;
    send_e131(good);
    ASSERT_TRUE(frame_seen(one_colour(0x00FF00)));
    // Out of order by the sequence rule: dropped too.
    E131Fields late = sender(1, 100, 0xFF0000);
    late.sequence = 0;
    send_e131(late);
    E131Fields next = sender(1, 100, 0x0000FF);
    // Blue is one step ahead of green and is accepted. It is sent after the late red to the same
    // port, so once blue shows, the red has had its turn.
    next.sequence = 2;
    send_e131(next);
    ASSERT_TRUE(frame_seen(one_colour(0x0000FF)));
    // That something never came can only be checked after a later packet has come through, hence
    // the search at the end over everything recorded.
    for (const std::string &frame : recorder.openings())
        EXPECT_NE(frame, one_colour(0xFF0000)) << "a dropped packet reached the lights";
}

// With -v a dropped packet is said as raw UDP's are: once per sender and
// minute, however many the sender sends. Each sender sends its mistake
// twice, and one socket takes them all in order: once every message is
// there, every repeat has been read.
TEST_F(BridgeTest, DroppedE131PacketsAreSaidOncePerSender)
{
    start();
    auto spoilt = [](auto spoil) {
        auto packet = test::e131_packet(sender(1, 100, 0xFF0000));
        spoil(packet);
        return packet;
    };
    // The preview and the late packets use cids of their own, so the sequence numbers of one case
    // do not affect another.
    E131Fields preview = sender(2, 100, 0xFF0000);
    preview.preview = true;
    E131Fields first = sender(3, 100, 0x00FF00), late = sender(3, 100, 0xFF0000);
    first.sequence = 5;
    late.sequence = 4;
    struct Case {
        std::vector<std::vector<uint8_t>> sent;
        std::string said;
    };
    // The byte counts come from the packets: 126 bytes of headers and 15 slots make 141, while the
    // two resized ones have the lengths set here.
    const Case cases[] = {
        {{spoilt([](auto &p) { p.resize(100); })},
         "(100 bytes): shorter than a header or longer than 512 slots"},
        {{spoilt([](auto &p) { p.resize(700, 0xFF); })},
         "(700 bytes): shorter than a header or longer than 512 slots"},
        {{spoilt([](auto &p) { p[4] = 'X'; })}, "(141 bytes): a wrong root layer"},
        {{spoilt([](auto &p) { p[43] = 3; })}, "(141 bytes): a wrong framing layer"},
        {{spoilt([](auto &p) { p[124] += 1; })}, "(141 bytes): a wrong DMP layer"},
        {{test::e131_packet(preview)}, "(141 bytes): preview data, not for the lights"},
        {{test::e131_packet(first), test::e131_packet(late)},
         "(141 bytes): late or repeated by its sequence number"},
    };
    // Every case has its own sender, kept open until the end. Messages are limited per sender, so
    // cases sharing one would silence each other, and the sender's name is part of the text looked
    // for.
    std::vector<std::unique_ptr<test::DatagramSender>> senders;
    for (const Case &c : cases) {
        senders.push_back(std::make_unique<test::DatagramSender>(e131_port));
        for (const auto &packet : c.sent) senders.back()->send(packet);
        // Only the last packet is repeated, as it is the one at fault. The sequence case thus
        // sends 5, 4, 4: the first is accepted and both others are dropped, with one message.
        senders.back()->send(c.sent.back());
    }
    auto said = [&](size_t i) {
        return "E1.31 from " + senders[i]->name() + " dropped " + cases[i].said;
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(bridge->wait_for_error(said(i), bound)) << bridge->err();
    // Counting is a second pass, after all messages have arrived, so that a repeated message has
    // had time to show up.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(test::count_of(bridge->err(), said(i)), 1u) << bridge->err();
}

TEST_F(BridgeTest, HigherE131PriorityWinsAndATerminatedStreamHandsBack)
{
    start();
    E131Fields low = sender(1, 100, 0xFF0000), high = sender(2, 150, 0x00FF00);
    send_e131(low);
    const auto red = frame_seen(one_colour(0xFF0000));
    ASSERT_TRUE(red);
    send_e131(high);
    const auto green = frame_seen(one_colour(0x00FF00), *red);
    ASSERT_TRUE(green);
    low.sequence = 1;
    // One step of blue away from the first red, so the frame after the hand-back cannot be
    // mistaken for the opening one. It also shows that the bridge keeps the newest data of a
    // source it is not showing.
    low.slots = five_colours(0xFF0001, 0xFF0001, 0xFF0001, 0xFF0001, 0xFF0001);
    send_e131(low); // still there, but below
    high.sequence = 1;
    // The flag ends the stream at once; without it the bridge would hold green until the source
    // had been silent for 2.5 s.
    high.terminated = true;
    send_e131(high);
    const auto handed_back = frame_seen(one_colour(0xFF0001), *green);
    ASSERT_TRUE(handed_back);
    // From green to the hand-back nothing else may appear: neither the lower source's new colour
    // nor a black frame in between.
    for (size_t i = *green + 1; i < *handed_back; ++i)
        EXPECT_EQ(recorder.openings()[i], one_colour(0x00FF00)) << i;
}

// A bridge started before the network is up gets the universe's group once
// it is, without a restart.
TEST_F(BridgeTest, AFailedGroupJoinIsTriedAgainUntilItWorks)
{
    test::OwnNetwork network;
    if (!network.missing().empty()) GTEST_SKIP() << network.missing();
    start();
    // The network comes up only after the failure has been said, so the join reported below must
    // be a later attempt. The group's last two numbers are the universe: 1 gives 0.1, and 300
    // would give 1.44.
    ASSERT_TRUE(bridge->wait_for_error("cannot join the E1.31 group 239.255.0.1", bound))
        << bridge->err();
    ASSERT_TRUE(network.bring_up_multicast());
    ASSERT_TRUE(bridge->wait_for_error("joined the E1.31 group 239.255.0.1", bound))
        << bridge->err();
    // Sent to the group and not to loopback, so it arrives only if the join really took effect.
    test::send_datagram(e131_port, test::e131_packet(sender(1, 100, 0x2468AC)), "239.255.0.1");
    EXPECT_TRUE(frame_seen(one_colour(0x2468AC))) << bridge->err();
}

// Another receiver of the universe's group, bound to the group as one that
// shares it binds it: the multicast reaches both.
TEST_F(BridgeTest, AnotherReceiverOfTheGroupGetsTheMulticastToo)
{
    test::OwnNetwork network;
    if (!network.missing().empty()) GTEST_SKIP() << network.missing();
    // Here the network is up before the bridge starts, unlike in the test above, so its first join
    // can work.
    ASSERT_TRUE(network.bring_up_multicast());
    start();
    const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(e131_port);
    inet_pton(AF_INET, "239.255.0.1", &group.sin_addr);
    ip_mreq membership{};
    membership.imr_multiaddr = group.sin_addr;
    // This has to come before bind(): the bridge already holds the port, and without the option
    // the bind fails with the address in use.
    ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes), 0);
    ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr *>(&group), sizeof group), 0)
        << strerror(errno);
    // The interface in the membership stays zero, which leaves the choice to the kernel's routing.
    ASSERT_EQ(setsockopt(other, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership), 0);

    test::send_datagram(e131_port, test::e131_packet(sender(1, 100, 0x13579B)), "239.255.0.1");
    EXPECT_TRUE(frame_seen(one_colour(0x13579B))) << bridge->err();
    // The datagram is not read. poll() returns 1 once it is waiting and 0 if five seconds pass
    // without it.
    pollfd ready{other, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 5000), 1) << "the other receiver lost the multicast";
    close(other);
}

TEST_F(BridgeTest, ASilentSourceIsLostAndTheLightsGoBlackAfterIdle)
{
    start({"--idle", "1"});
    // Sent once and never refreshed, so the silence begins with this packet.
    send_e131(sender(1, 100, 0x123456));
    const auto shown = frame_seen(one_colour(0x123456));
    ASSERT_TRUE(shown);
    // 2.5 s of silence lose the source, one more second of idle turns it black.
    EXPECT_TRUE(frame_seen(black, *shown));
    EXPECT_TRUE(bridge->wait_for_error("no input is live", bound)) << bridge->err();
    EXPECT_TRUE(bridge->wait_for_error("idle: lights off", bound)) << bridge->err();
}

TEST_F(BridgeTest, ALightServerClientAndARawUdpSenderAtOnce)
{
    start();
    LightClient client(tcp_port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send("hello\nget version\nget lights\n"));
    // Eight lines: one for hello, one for the version, the count of lights, and one for each of
    // the five lights.
    EXPECT_EQ(client.read_lines(8, bound), "hello\nversion 5\nlights 5\n"
                                           "light topleft scan 0 50 0 50\n"
                                           "light left scan 0 100 0 20\n"
                                           "light centre scan 0 100 20 80\n"
                                           "light right scan 0 100 80 100\n"
                                           "light topright scan 0 50 50 100\n");
    // Only three lights are set, so the top corners stay black in the frame expected below. The
    // values run from 0 to 1, so 0 0 1 becomes 0000FF.
    ASSERT_TRUE(client.send("set priority 50\nset light left rgb 0 0 1\nset light centre rgb "
                            "1 1 1\nset light right rgb 0 1 0\nsync\n"));
    const auto from_client = frame_seen(frame_bytes(0, 0x0000FF, 0xFFFFFF, 0x00FF00, 0));
    ASSERT_TRUE(from_client);

    // Ten LEDs of red: below the client's priority 50 until the client steps back.
    std::vector<uint8_t> leds;
    // Ten LEDs make five groups of two; all being red, every light averages to red.
    for (int i = 0; i < 10; ++i) leds.insert(leds.end(), {0xFF, 0, 0});
    test::send_datagram(raw_port, leds);
    ASSERT_TRUE(client.send("ping\n"));
    ASSERT_EQ(client.read_lines(1, bound), "ping 1\n");
    // Lines of one connection are handled in order, so the ping's answer proves that the new
    // priority is in force before the LEDs are sent again. A lower number wins here: raw UDP loses
    // to 50 and beats 255.
    ASSERT_TRUE(client.send("set priority 255\nping\n"));
    ASSERT_EQ(client.read_lines(1, bound), "ping 1\n");
    test::send_datagram(raw_port, leds);
    EXPECT_TRUE(frame_seen(one_colour(0xFF0000), *from_client));
    // The sender's port follows the colon and is not known here, so the text stops before it.
    EXPECT_TRUE(bridge->wait_for_error("showing raw UDP from 127.0.0.1:", bound)) << bridge->err();
}

TEST_F(BridgeTest, RawUdpGroupsLeds)
{
    // LED n has red 10 * n. Light 0 averages LEDs 1 and 2, (10 + 20) / 2 = 15 or 0F, and light 4
    // takes LED 5 alone, 50 or 32; its default group of 4 and 5 would give 45.
    start({"--leds", "0=1-2", "--leds", "4=5-5"});
    std::vector<uint8_t> leds;
    for (uint8_t i = 0; i < 6; ++i) leds.insert(leds.end(), {uint8_t(10 * i), 0, 0});
    test::send_datagram(raw_port, {1, 2, 3, 4});                     // not whole LEDs
    // 6000 bytes are 2000 whole LEDs, so only the size can be the reason to drop it.
    test::send_datagram(raw_port, std::vector<uint8_t>(6000, 0xFF)); // too many
    test::send_datagram(raw_port, leds);
    // Six LEDs in five groups: 0, 1, 2, 3, 4-5; triplets 0 and 4 given instead.
    EXPECT_TRUE(frame_seen(frame_bytes(0x0F0000, 0x0A0000, 0x140000, 0x1E0000, 0x320000)));
    for (const std::string &frame : recorder.openings())
        EXPECT_NE(frame, one_colour(0xFFFFFF)) << "an oversized datagram reached the lights";
}

// WLED's realtime formats beside plain RGB; each sender's dropped datagrams
// are said once, not once per datagram.
TEST_F(BridgeTest, WledRealtimeDatagramsAndDroppedOnesSaidOncePerSender)
{
    start();
    // The header is the format, 2 for DRGB, and a timeout in seconds; three bytes per LED follow,
    // here one LED for each light.
    std::vector<uint8_t> drgb{2, 1};
    for (int i = 0; i < 5; ++i) drgb.insert(drgb.end(), {0x11, 0x22, 0x33});
    test::send_datagram(raw_port, drgb);
    ASSERT_TRUE(frame_seen(one_colour(0x112233)));
    // DNRGB: LEDs 3 and 4 of the five, the rest as DRGB left them.
    test::send_datagram(raw_port, {4, 1, 0, 3, 0xAA, 0, 0, 0xBB, 0, 0});
    ASSERT_TRUE(frame_seen(frame_bytes(0x112233, 0x112233, 0x112233, 0xAA0000, 0xBB0000)));

    // One socket for all the repeats, because the limit on messages is per sender and a new socket
    // would count as a new one.
    const int repeater = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(raw_port);
    const uint8_t warls[] = {1, 2, 0, 9, 9, 9, 1, 9, 9, 9, 2}; // a format not read here
    for (int i = 0; i < 3; ++i)
        sendto(repeater, warls, sizeof warls, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    // Sent after the three repeats to the same port, so its message shows that they have been
    // read.
    test::send_datagram(raw_port, {2, 1});
    ASSERT_TRUE(bridge->wait_for_error("dropped (2 bytes): a header without LEDs", bound))
        << bridge->err();
    // The sender whose datagrams were dropped is still heard once it sends a sound one. A single
    // LED lights all five.
    const uint8_t white[] = {0xFF, 0xFF, 0xFF};
    sendto(repeater, white, sizeof white, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    ASSERT_TRUE(frame_seen(one_colour(0xFFFFFF)));
    close(repeater);
    const std::string said = bridge->err();
    size_t times = 0;
    // The first search wants the full reason, the following ones only the size, so a second
    // message about these datagrams counts even if it gave another reason.
    for (size_t at = said.find("dropped (11 bytes): not whole LEDs"); at != std::string::npos;
         at = said.find("dropped (11 bytes)", at + 1))
        ++times;
    EXPECT_EQ(times, 1u) << said;
}

// The other inputs go on while one client misbehaves in each way.
TEST_F(BridgeTest, HostileClientsAreClosedAndCostNothingElse)
{
    start();
    LightClient long_line(tcp_port);
    ASSERT_TRUE(long_line.connected());
    // One mebibyte without a line end: the bridge must give up on the line instead of storing it
    // for as long as it grows.
    long_line.send(std::string(1 << 20, 'x')); // may fail once the server has closed
    EXPECT_TRUE(long_line.closed_by_server(bound));

    LightClient gibberish(tcp_port);
    // The length is given because the zero byte would end a plain C string after two characters.
    // The message shows each of the three unprintable bytes as a question mark.
    ASSERT_TRUE(gibberish.send(std::string("\x01\xFF\x00 set light\n", 15)));
    EXPECT_TRUE(gibberish.closed_by_server(bound));
    EXPECT_TRUE(bridge->wait_for_error("dropped: unknown command: ??? set light\n", bound))
        << bridge->err();

    // Asks and asks and never reads: the replies pile up in the kernel and
    // then in the session, which ends the connection.
    LightClient deaf(tcp_port);
    std::string asking;
    for (int i = 0; i < 1000; ++i) asking += "get lights\n";
    bool taken = true;
    // Each round sends 11,000 bytes of requests, so up to 11 MB go out. The loop ends early when a
    // send fails, which is the outcome wanted.
    for (int i = 0; i < 1000 && taken; ++i) taken = deaf.send(asking);
    EXPECT_FALSE(taken) << "the server kept a client that never reads";

    // Many more connections than clients: the extra ones are closed at once.
    std::vector<std::unique_ptr<LightClient>> crowd;
    for (int i = 0; i < 200; ++i) crowd.push_back(std::make_unique<LightClient>(tcp_port));
    int closed = 0;
    // A client that was kept costs the full 100 ms here, so the 16 that may stay add at most about
    // 1.6 s.
    for (auto &client : crowd) closed += client->closed_by_server(100ms) ? 1 : 0;
    EXPECT_GE(closed, 200 - 16);

    std::vector<uint8_t> leds(15, 0x42);
    test::send_datagram(raw_port, leds);
    EXPECT_TRUE(frame_seen(one_colour(0x424242)));
    // Closes what is left of the crowd, so that the client below finds a free place.
    crowd.clear();
    LightClient welcome(tcp_port);
    ASSERT_TRUE(welcome.send("ping\n"));
    EXPECT_EQ(welcome.read_lines(1, bound), "ping 1\n");
    EXPECT_EQ(stop_bridge(), 0) << bridge->err();
}

TEST_F(BridgeTest, AtTheConnectionCapANewClientReplacesTheOneSilentLongest)
{
    start();
    std::vector<std::unique_ptr<LightClient>> clients;
    // Fills all 16 places. Waiting for each answer fixes the order in which the clients last
    // spoke, from the first to the last.
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<LightClient>(tcp_port));
        ASSERT_TRUE(clients.back()->send("ping\n"));
        ASSERT_EQ(clients.back()->read_lines(1, bound), "ping 1\n") << i;
    }
    ASSERT_TRUE(clients[0]->send("ping\n")); // the first is no longer the quietest
    ASSERT_EQ(clients[0]->read_lines(1, bound), "ping 1\n");

    // The seventeenth connection. Client 0 has just spoken again, so client 1 is now the one
    // silent longest and has to go.
    LightClient newcomer(tcp_port);
    ASSERT_TRUE(newcomer.send("ping\n"));
    EXPECT_EQ(newcomer.read_lines(1, bound), "ping 1\n");
    EXPECT_TRUE(clients[1]->closed_by_server(bound));
    EXPECT_TRUE(bridge->wait_for_error("dropped: silent longest", bound)) << bridge->err();
    ASSERT_TRUE(clients[0]->send("ping\n"));
    EXPECT_EQ(clients[0]->read_lines(1, bound), "ping 1\n");
}

// 500 connections that say nothing, or only hello, while a client shows
// its colours: none of them takes its slot, or the lights.
TEST_F(BridgeTest, AFloodOfConnectionsDoesNotTakeTheLightsFromALiveClient)
{
    start();
    LightClient live(tcp_port);
    ASSERT_TRUE(live.send("hello\nset priority 50\nset light left rgb 1 0 0\nsync\n"));
    ASSERT_EQ(live.read_lines(1, bound), "hello\n");
    const auto shown = frame_seen(frame_bytes(0, 0xFF0000, 0, 0, 0));
    ASSERT_TRUE(shown);

    std::vector<std::unique_ptr<LightClient>> flood;
    // The live client says nothing during the flood, so by silence alone it would be the first to
    // be replaced; that it shows colours has to protect it. Half of the newcomers say hello, half
    // nothing.
    for (int i = 0; i < 500; ++i) {
        flood.push_back(std::make_unique<LightClient>(tcp_port));
        if (i % 2 == 0) flood.back()->send("hello\n"); // may fail once it is closed
    }
    // Connections are taken in order: once the last is answered, the bridge
    // has dealt with every one before it.
    LightClient last(tcp_port);
    ASSERT_TRUE(last.send("ping\n"));
    ASSERT_EQ(last.read_lines(1, bound), "ping 1\n");

    ASSERT_TRUE(live.send("ping\n")) << bridge->err();
    EXPECT_EQ(live.read_lines(1, bound), "ping 1\n") << "the live client lost its connection";
    const auto openings = recorder.openings();
    // Starts at the frame already seen: any other frame after it, even a single black one, would
    // mean the flood had disturbed the lights.
    for (size_t i = *shown; i < openings.size(); ++i)
        EXPECT_EQ(openings[i], frame_bytes(0, 0xFF0000, 0, 0, 0)) << i;
}

// As `printf ... | nc` sends: every line, the last without its line end,
// then the end of the stream.
TEST_F(BridgeTest, AClientThatHalfClosesGetsItsRepliesAndItsColoursShown)
{
    start();
    LightClient client(tcp_port);
    // No line end after the last command: the end of the stream has to complete it, or the right
    // light would stay dark.
    ASSERT_TRUE(client.send("hello\nset light left rgb 1 0 0\nset light right rgb 0 0 1"));
    client.finish_sending();
    EXPECT_EQ(client.read_lines(1, bound), "hello\n");
    EXPECT_TRUE(frame_seen(frame_bytes(0, 0xFF0000, 0, 0x0000FF, 0))) << bridge->err();
    EXPECT_TRUE(client.closed_by_server(bound));
    EXPECT_TRUE(bridge->wait_for_error(" left\n", bound)) << bridge->err();
}

// The file and the options together, on an E1.31 sender; the idle frame is
// black however the stage would lift it.
TEST_F(BridgeTest, TheColourStageAppliesToTheInputsButNotToTheIdleFrame)
{
    const std::string config = fifo.folder() + "/colours.conf";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the bridge reads it.
    std::ofstream(config)
        << "# dimmer, and never quite dark\nbrightness = 0.5\nminimum-level = 20\n";
    start({"--config", config, "--gain-blue", "0", "--idle", "1"});
    E131Fields fields;
    fields.slots = five_colours(0xC86432, 0, 0xC86432, 0, 0xC86432);
    send_e131(fields);
    // C86432 is 200, 100, 50. Half brightness gives 100, 50 and the blue gain 0, so 643200. The
    // black lights are lifted to 20, or 14 in hex, in all three channels, while the zero blue of
    // the lit ones stays.
    const auto shown = frame_seen(frame_bytes(0x643200, 0x141414, 0x643200, 0x141414, 0x643200));
    EXPECT_TRUE(shown) << bridge->err();
    // The check above lets the test go on after a failure, so the position may be empty here and
    // the search then starts at 0.
    EXPECT_TRUE(frame_seen(black, shown.value_or(0)));
    EXPECT_EQ(stop_bridge(), 0);
    unlink(config.c_str());
}

TEST_F(BridgeTest, StopSignalsWriteOneBlackFrameAndExitZero)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        start();
        send_e131(sender(1, 100, 0xABCDEF));
        const auto shown = frame_seen(one_colour(0xABCDEF));
        ASSERT_TRUE(shown);
        EXPECT_EQ(stop_bridge(signal_number), 0) << bridge->err();
        EXPECT_TRUE(frame_seen(black, *shown));
        // The next round starts another bridge, on ports not tied to the one that just ended.
        e131_port = test::free_port(SOCK_DGRAM);
        raw_port = test::free_port(SOCK_DGRAM);
        tcp_port = test::free_port(SOCK_STREAM);
    }
}

// Lights left on colours whose sender has gone are a failure to say: a stop
// whose black frame reached no reader ends with status 1.
TEST_F(BridgeTest, AStopWhoseBlackFrameIsNotTakenSaysSoAndFails)
{
    test::TempFifo unread;
    const std::string missing = unread.folder() + "/no-such-pipe";
    struct Case {
        std::string pipe;
        std::string said;
    };
    // Two ways for the black frame to be lost: there is no pipe at that path, or there is one that
    // nobody has open for reading.
    for (const Case &c : {Case{missing, missing + " does not exist"},
                          Case{unread.path(), "no reader has " + unread.path() + " open"}}) {
        SCOPED_TRACE(c.pipe);
        start({"--pipe", c.pipe, "--idle", "0"});
        EXPECT_EQ(stop_bridge(), 1);
        EXPECT_NE(bridge->err().find(c.said), std::string::npos) << bridge->err();
        e131_port = test::free_port(SOCK_DGRAM);
        raw_port = test::free_port(SOCK_DGRAM);
        tcp_port = test::free_port(SOCK_STREAM);
    }
}

TEST(BridgeCommandLine, AnswersAndRefuses)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char *said; // on standard output for 0, standard error otherwise
    };
    // Status 2 is for a command line that is refused, 1 for a failure while starting. Limits are
    // tried just outside: five lights need 15 channels, so 498 is the last start that fits in 512,
    // and lights are numbered 0 to 4, so 5 is refused.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: ambx-bridge [OPTION]..."},
        {{"--version"}, 0, "ambx-bridge "},
        {{"--universe", "0"}, 2, "ambx-bridge: --universe takes 1 to 63999, not 0"},
        {{"--channel", "499"}, 2, "ambx-bridge: --channel takes 1 to 498, not 499"},
        {{"--udp-raw", "70000"}, 2, "ambx-bridge: not [ADDRESS:]PORT or off: 70000"},
        {{"--ddp", "4048x"}, 2, "ambx-bridge: not [ADDRESS:]PORT or off: 4048x"},
        {{"--e131", "1.2.3:5568"}, 2, "ambx-bridge: not [ADDRESS:]PORT or off: 1.2.3:5568"},
        {{"--leds", "5=0-1"}, 2, "ambx-bridge: --leds takes N=FIRST-LAST"},
        {{"--idle", "soon"}, 2, "ambx-bridge: --idle takes"},
        {{"--client-timeout", "-1"}, 2, "ambx-bridge: --client-timeout takes"},
        {{"--bogus"}, 2, "ambx-bridge: unrecognized option '--bogus'"},
        {{"--gamma", "0"}, 2, "ambx-bridge: --gamma takes"},
        {{"--config", "/nonexistent/colours.conf"}, 2, "ambx-bridge: "},
        {{"extra"}, 2, "ambx-bridge: takes no arguments: extra"},
        {{"--http", "19080x"}, 2, "ambx-bridge: not [ADDRESS:]PORT or off: 19080x"},
        {{"--http-host", "lights:80"}, 2, "ambx-bridge: --http-host takes a host name"},
        {{"--http-host", ""}, 2, "ambx-bridge: --http-host takes a host name"},
#if AMBX_BRIDGE_HAS_HTTP
        {{"--e131", "off", "--udp-raw", "off", "--ddp", "off", "--light-server", "off",
          "--hyperion-json", "off", "--http-token", "/nonexistent/token"},
         1,
         "ambx-bridge: cannot read the token in /nonexistent/token"},
#else
        {{"--http", "19080"}, 2, "ambx-bridge: was built without the HTTP server"},
#endif
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = test::built_program(AMBX_BRIDGE);
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // A bad option that was accepted would leave the bridge running; run_process then kills it
        // after its default 20 s, and the status no longer matches.
        const test::ProcessResult result = test::run_process(argv);
        EXPECT_EQ(result.exit_status, c.status) << c.arguments[0];
        EXPECT_NE((c.status == 0 ? result.out : result.err).find(c.said), std::string::npos)
            << c.arguments[0] << ": " << result.out << result.err;
    }
}

TEST(BridgeCommandLine, APortInUseIsARuntimeFailure)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    const uint16_t port = test::free_port(SOCK_STREAM);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // The address is left zero, which means all local ones, so the port is taken whichever address
    // the bridge listens on.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    std::vector<std::string> argv = test::built_program(AMBX_BRIDGE);
    // The inputs named here are off so that a clash on their ports cannot be the failure seen. The
    // last word takes the held port as its value.
    for (const char *word : {"--e131", "off", "--udp-raw", "off", "--ddp", "off", "--light-server"})
        argv.push_back(word);
    argv.push_back(std::to_string(port));
    const test::ProcessResult result = test::run_process(argv);
    // The command line is valid, so this is status 1 and not the 2 of a refused option.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("ambx-bridge: cannot listen for light-server clients on TCP port"),
              std::string::npos)
        << result.err;
    close(holder);
}

} // namespace
} // namespace ambx
