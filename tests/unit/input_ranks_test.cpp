// The three network inputs on real sockets, each sender's priority against
// the others: which one the lights show.
#include "tools/ambx-bridge/chooser.h"
#include "tools/ambx-bridge/e131_input.h"
#include "tools/ambx-bridge/light_server_input.h"
#include "tools/ambx-bridge/udp_raw_input.h"

#include "frames/clock.h"
#include "tests/support/bridge_peers.h"
#include "testing/e131_builder/e131_builder.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ambx::bridge;

constexpr uint32_t e131_colour = 0xFF0000, raw_colour = 0x00FF00, client_colour = 0x0000FF;

struct Inputs {
    Inputs()
    {
        const Endpoint loopback{true, {htonl(INADDR_LOOPBACK)}, 0};
        Endpoint at = loopback;
        at.port = e131_port;
        EXPECT_TRUE(e131.start(at, poller));
        at.port = raw_port;
        EXPECT_TRUE(raw.start(at, poller));
        at.port = tcp_port;
        EXPECT_TRUE(light_server.start(at, poller));
    }

    bool offers(const Input &input) const
    {
        Offer offer;
        for (int slot = 0; slot < input.offer_slots(); ++slot)
            if (input.offer(slot, offer)) return true;
        return false;
    }

    // Each sender in turn, its offer taken before the next one sends, so
    // that the order of arrival is the table's.
    bool run_until_offered(const Input &input)
    {
        for (int round = 0; round < 500 && !offers(input); ++round)
            poller.wait_until(ambx::frames::monotonic_ns() + 10'000'000);
        return offers(input);
    }

    uint16_t e131_port = ambx::test::free_port(SOCK_DGRAM);
    uint16_t raw_port = ambx::test::free_port(SOCK_DGRAM);
    uint16_t tcp_port = ambx::test::free_port(SOCK_STREAM);
    Poller poller;
    E131Input e131{1, 1, false};
    UdpRawInput raw{LedGroups{}, false};
    LightServerInput light_server{LightServerSettings{}};
};

uint32_t packed(ambx::protocol::Rgb rgb)
{
    return uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
}

// An E1.31 priority p ranks as 200 - p on the light server's scale, where
// lower wins; raw UDP ranks 100; equal ranks go to the sender that came last
// (here E1.31, then raw UDP, then the light-server client).
TEST(InputRanksTest, EachProtocolsPriorityAgainstTheOthers)
{
    struct Case {
        std::optional<int> e131_priority;
        bool raw;
        std::optional<int> client_priority;
        uint32_t shown;
    };
    const Case cases[] = {
        {150, true, 80, e131_colour},           // 50 below 80 and 100
        {50, true, 128, raw_colour},            // 150 above raw's 100
        {1, false, 150, client_colour},         // 199 above 150
        {120, false, 90, e131_colour},          // 80 below 90
        {120, false, 70, client_colour},        // 80 above 70
        {100, true, std::nullopt, raw_colour},  // the defaults meet as equals: the last
        {200, false, 0, client_colour},         // 0 and 0: the last
        {0, true, std::nullopt, raw_colour},    // 200: E1.31's lowest
        {199, true, std::nullopt, e131_colour}, // 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("E1.31 " + std::to_string(c.e131_priority.value_or(-1)) + ", raw " +
                     std::to_string(c.raw) + ", client " +
                     std::to_string(c.client_priority.value_or(-1)));
        Inputs inputs;
        if (c.e131_priority) {
            ambx::test::E131Fields fields;
            fields.priority = static_cast<uint8_t>(*c.e131_priority);
            fields.slots = ambx::test::five_colours(e131_colour, e131_colour, e131_colour,
                                                    e131_colour, e131_colour);
            ambx::test::send_datagram(inputs.e131_port, ambx::test::e131_packet(fields));
            ASSERT_TRUE(inputs.run_until_offered(inputs.e131));
        }
        if (c.raw) {
            ambx::test::send_datagram(inputs.raw_port, {0, 0xFF, 0});
            ASSERT_TRUE(inputs.run_until_offered(inputs.raw));
        }
        std::optional<ambx::test::LightClient> client;
        if (c.client_priority) {
            client.emplace(inputs.tcp_port);
            ASSERT_TRUE(client->send("set priority " + std::to_string(*c.client_priority) +
                                     "\nset light centre rgb 0 0 1\n"));
            ASSERT_TRUE(inputs.run_until_offered(inputs.light_server));
        }
        const std::vector<Input *> all{&inputs.e131, &inputs.raw, &inputs.light_server};
        const Choice choice = choose(all);
        ASSERT_NE(choice.input, nullptr);
        EXPECT_EQ(packed(choice.offer.colours[2]), c.shown);
    }
}

} // namespace
