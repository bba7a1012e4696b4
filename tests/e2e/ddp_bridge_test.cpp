// ambx-bridge's DDP input from outside: packets laid out as LedFx, xLights
// and Hyperion send them reach the pipe as whole frames, rank as raw UDP,
// and bad ones are dropped with a word under -v.
#include "testing/ddp_builder/ddp_builder.h"
#include "testing/http_client/http_client.h"
#include "testing/process/run_process.h"
#include "tests/support/bridge_peers.h"
#include "tests/support/bridge_under_test.h"
#include "tests/support/built_program.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace ambx {
namespace {

using test::DdpFields;
using test::frame_bytes;

constexpr uint32_t white = 0xFFFFFF, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;

std::string one_colour(uint32_t c) { return frame_bytes(c, c, c, c, c); }

// Each colour is 0xRRGGBB and becomes three bytes in the order red, green, blue: green, 0x00FF00,
// gives 00 FF 00 for each LED. The casts to uint8_t cut off the higher bits.
std::vector<uint8_t> run_of(uint32_t colour, size_t leds)
{
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < leds; ++i)
        rgb.insert(rgb.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
    return rgb;
}

std::vector<uint8_t> packet(uint32_t colour, size_t first_led, size_t leds, bool push)
{
    DdpFields fields;
    // The offset counts bytes, not LEDs, and LEDs count from 0: first_led 4 starts at byte 12.
    fields.offset = static_cast<uint32_t>(3 * first_led);
    fields.data = run_of(colour, leds);
    fields.push = push;
    return test::ddp_packet(fields);
}

// HTTP is asked for only where the bridge was built with it, so code that uses http_port needs the
// same AMBX_BRIDGE_HAS_HTTP guard.
class DdpBridgeTest : public test::BridgeUnderTest {
  protected:
    DdpBridgeTest()
        : BridgeUnderTest(
              AMBX_BRIDGE,
              {.udp_raw = true, .light_server = true, .http = AMBX_BRIDGE_HAS_HTTP, .ddp = true})
    {
    }

    void start(const std::vector<std::string> &switches = {})
    {
        start_bridge(switches, "light server on TCP port");
    }
};

TEST_F(DdpBridgeTest, XLightsFramesIn480PixelPacketsShowWholeOnPush)
{
    start();
    test::DatagramSender xlights(ddp_port);
    std::vector<uint8_t> rgb = run_of(white, 1200);
    // 1200 LEDs go out as packets of 480, 480 and 240. The all-white frame is the background
    // against which a half-taken second frame would stand out.
    for (const auto &part : test::ddp_split_frame(rgb, 480)) xlights.send(part);
    const auto first = frame_seen(one_colour(white));
    ASSERT_TRUE(first);
    // Five even groups of 240 LEDs: red, red, green, green, blue once whole.
    rgb = run_of(red, 480);
    for (const auto &[colour, leds] : {std::pair{green, 480}, std::pair{blue, 240}}) {
        const std::vector<uint8_t> run = run_of(colour, leds);
        rgb.insert(rgb.end(), run.begin(), run.end());
    }
    const auto parts = test::ddp_split_frame(rgb, 480);
    ASSERT_EQ(parts.size(), 3u);
    for (const auto &part : parts) xlights.send(part);
    const auto whole = frame_seen(frame_bytes(red, red, green, green, blue), *first);
    ASSERT_TRUE(whole);
    // Each packet of the second frame holds one colour, so showing the first one early would give
    // red, red, white, white, white. Only repeats of the white frame may lie between the two
    // indices.
    for (size_t i = *first + 1; i < *whole; ++i)
        EXPECT_EQ(recorder.openings()[i], one_colour(white)) << "a frame shown before its push";
}

// One sender never pushes, the next pushes every packet; the newer of equal
// ranks is shown, and each packet of either shows at once.
TEST_F(DdpBridgeTest, SendersThatNeverPushOrPushEveryPacket)
{
    // The range counts LEDs from 0, so triplet 0 takes the second LED instead of the first. That
    // is why one green LED at index 1 turns both triplet 0 and triplet 1 green below.
    start({"--leds", "0=1-1"});
    test::DatagramSender never(ddp_port), every(ddp_port);
    never.send(packet(red, 0, 5, false));
    ASSERT_TRUE(frame_seen(one_colour(red)));
    never.send(packet(green, 1, 1, false));
    ASSERT_TRUE(frame_seen(frame_bytes(green, green, red, red, red)));
    // Four LEDs come from a new sender, and all five triplets must turn blue. Were pixels shared
    // between senders, LED 4 would still be red from the first one and triplet 4 would show it.
    every.send(packet(blue, 0, 4, true));
    ASSERT_TRUE(frame_seen(one_colour(blue)));
    // Ten LEDs now: groups of two, triplet 0 LED 1 as --leds says.
    every.send(packet(white, 4, 6, true));
    // LEDs 0 to 3 keep the blue of the packet before, so a push shows the pixels without clearing
    // them. The pairs are 0-1 and 2-3 in blue, then 4-5, 6-7 and 8-9 in white.
    ASSERT_TRUE(frame_seen(frame_bytes(blue, blue, white, white, white)));
    EXPECT_TRUE(bridge->wait_for_error("showing DDP from " + every.name(), bound)) << bridge->err();
}

TEST_F(DdpBridgeTest, RanksAsRawUdp)
{
    start();
    test::DatagramSender ddp(ddp_port);
    ddp.send(packet(red, 0, 5, true));
    auto at = frame_seen(one_colour(red));
    ASSERT_TRUE(at);
#if AMBX_BRIDGE_HAS_HTTP
    test::HttpRequest request;
    request.path = "/api/state";
    const std::string state = test::http_exchange(http_port, request).body;
    EXPECT_NE(state.find(R"("shown":{"kind":"ddp","name":"DDP from )" + ddp.name()),
              std::string::npos)
        << state;
#endif
    // The smaller number wins: at 99 the client covers DDP, at 101 it yields to it, which puts
    // DDP's rank between the two.
    test::LightClient client(tcp_port);
    ASSERT_TRUE(client.send("set priority 99\nset light centre rgb 0 1 0\nsync\n"));
    ASSERT_TRUE(at = frame_seen(frame_bytes(0, 0, green, 0, 0), *at));
    ASSERT_TRUE(client.send("set priority 101\nping\n"));
    // The ping's answer shows that the bridge has handled the new priority before the next DDP
    // packet goes out. Without it the two connections could race.
    ASSERT_EQ(client.read_lines(1, bound), "ping 1\n");
    ddp.send(packet(red, 0, 5, true));
    // Red was already shown at the start of the test, so the search has to go on from the green
    // frame's index.
    ASSERT_TRUE(at = frame_seen(one_colour(red), *at));
    // Raw UDP at the same rank, newer: shown.
    test::send_datagram(raw_port, run_of(blue, 5));
    ASSERT_TRUE(at = frame_seen(one_colour(blue), *at));
}

// Each bad packet comes twice from a sender of its own and is said once;
// packets that carry no pixels are taken without a word and show nothing.
TEST_F(DdpBridgeTest, BadPacketsAreDroppedAndSaidOncePerSender)
{
    start();
    struct Case {
        std::vector<uint8_t> datagram;
        const char *said; // null: not said
    };
    // Starts from five white LEDs and spoils one field. White is used by no good packet here, so a
    // white frame in the pipe gives away a bad packet that was taken.
    const auto white_with = [](auto change) {
        DdpFields fields;
        fields.data = run_of(white, 5);
        change(fields);
        return test::ddp_packet(fields);
    };
    // The limit of 1365 LEDs is 4095 bytes, tried from several sides: five LEDs from LED 1363 end
    // at byte 4104, 1366 LEDs from the start are one too many, and the offset 0xFFFFFFF0 plus 15
    // bytes ends at 0xFFFFFFFF, the top of the 32-bit range.
    const Case cases[] = {
        {white_with([](DdpFields &f) { f.version = 2; }), "not DDP version 1"},
        {{0x41, 0, 1, 1, 0, 0}, "shorter than its header"},
        {white_with([](DdpFields &f) { f.length = 65535; }),
         "a length field past the data that came"},
        {white_with([](DdpFields &f) { f.offset = 3 * 1363; }), "pixels past the 1365 LEDs kept"},
        {white_with([](DdpFields &f) { f.offset = 0xFFFFFFF0; }), "pixels past the 1365 LEDs kept"},
        {white_with([](DdpFields &f) { f.data = run_of(white, 1366); }),
         "pixels past the 1365 LEDs kept"},
        {white_with([](DdpFields &f) { f.data = run_of(white, 3000); }),
         "pixels past the 1365 LEDs kept"},
        {white_with([](DdpFields &f) { f.data_type = 0x1B; }), "RGBW pixels, not taken"},
        {white_with([](DdpFields &f) { f.query = true; }), nullptr},
        {white_with([](DdpFields &f) { f.destination = 250; }), nullptr},
        {white_with([](DdpFields &f) { f.destination = 246; }), nullptr},
    };
    std::vector<std::string> said;
    for (const Case &c : cases) {
        // A new sender for each case gives it a name of its own, so the once-per-sender rule
        // cannot let one case silence the next.
        test::DatagramSender sender(ddp_port);
        sender.send(c.datagram);
        sender.send(c.datagram);
        if (c.said == nullptr) continue;
        said.push_back("DDP from " + sender.name() + " dropped (" +
                       std::to_string(c.datagram.size()) + " bytes): " + c.said);
    }
    test::DatagramSender good(ddp_port);
    DdpFields timecoded;
    // A timecode lengthens the header by four bytes, so the green comes out right only if the
    // pixels are read from after it.
    timecoded.timecode = true;
    timecoded.data = run_of(green, 5);
    good.send(test::ddp_packet(timecoded));
    ASSERT_TRUE(frame_seen(one_colour(green)));
    for (const std::string &line : said) {
        ASSERT_TRUE(bridge->wait_for_error(line, bound)) << bridge->err();
        const std::string err = bridge->err();
        // The first and last places of the line are the same only if it occurs once, though its
        // packet was sent twice.
        EXPECT_EQ(err.find(line), err.rfind(line)) << line << " said twice";
    }
    EXPECT_EQ(bridge->err().find(good.name() + " dropped"), std::string::npos) << bridge->err();
    for (const std::string &frame : recorder.openings())
        EXPECT_NE(frame, one_colour(white)) << "a dropped or ignored packet reached the lights";
}

// As raw UDP: the port is the bridge's alone.
TEST_F(DdpBridgeTest, ASecondProgramOnThePortIsRefused)
{
    start();
    const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    // On Linux two UDP sockets can share a port if both set SO_REUSEADDR. With it set here, the
    // refusal depends on the bridge's own socket not having allowed sharing.
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ddp_port);
    EXPECT_NE(bind(other, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(errno, EADDRINUSE);
    close(other);

    // The other inputs named here are switched off so that they cannot clash with the running
    // bridge first. The port is appended last because it is the value of --ddp.
    std::vector<std::string> argv = test::built_program(AMBX_BRIDGE);
    for (const char *word :
         {"--e131", "off", "--udp-raw", "off", "--light-server", "off", "--http", "off", "--ddp"})
        argv.push_back(word);
    argv.push_back(std::to_string(ddp_port));
    const test::ProcessResult second = test::run_process(argv);
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_NE(second.err.find("ambx-bridge: cannot listen for DDP on UDP port " +
                              std::to_string(ddp_port) + ": Address already in use"),
              std::string::npos)
        << second.err;
}

} // namespace
} // namespace ambx
