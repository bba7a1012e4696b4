// Frames assembled from the packets of each DDP sender as LedFx and xLights
// send them: when a frame shows, what it shows, and how many senders are kept.
#include "tools/ambx-bridge/ddp/ddp_frames.h"

#include "frames/clock.h"
#include "testing/ddp_builder/ddp_builder.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using ambx::bridge::DdpFrames;
using ambx::bridge::DdpOutcome;
using Five = std::array<uint32_t, ambx::protocol::triplet_count>;

// Colours are packed as 0xRRGGBB, the form run_of takes apart and shown puts together again, so
// expected and shown colours compare as plain integers.
constexpr uint32_t white = 0xFFFFFF, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
constexpr int64_t second_ns = 1'000'000'000;

// Every sender in these tests has the loopback address and differs by port alone, so the tests of
// separate senders rest on the port being part of who a sender is.
sockaddr_in peer(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Three bytes an LED, red first: green, 0x00FF00, gives 0, 255, 0, as each cast keeps only the low
// byte of the shifted value. Zero pixels give an empty vector, which is how a push without data is
// built.
std::vector<uint8_t> run_of(uint32_t colour, size_t pixels)
{
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < pixels; ++i)
        rgb.insert(rgb.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
    return rgb;
}

// `pixels` LEDs of one colour from LED `first` on.
std::vector<uint8_t> packet(uint32_t colour, size_t first, size_t pixels, bool push)
{
    ambx::test::DdpFields fields;
    // The offset counts bytes, not LEDs: a part that begins at LED 480 has offset 1440.
    fields.offset = static_cast<uint32_t>(3 * first);
    fields.data = run_of(colour, pixels);
    fields.push = push;
    return ambx::test::ddp_packet(fields);
}

// Takes the datagram through the real reader first, so a packet it would drop fails here rather
// than as a puzzling colour later. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value. Left at their defaults, port and time make every call the same
// sender at time 0.
DdpOutcome accept(DdpFrames &frames, const std::vector<uint8_t> &datagram, uint16_t port = 4000,
                  int64_t now_ns = 0)
{
    const ambx::bridge::DdpReading reading = ambx::bridge::read_ddp_packet(datagram);
    EXPECT_EQ(reading.read, ambx::bridge::DdpRead::pixels);
    return frames.accept(peer(port), reading.pixels, now_ns);
}

Five shown(const DdpFrames &frames, int slot = 0)
{
    const ambx::bridge::DdpSender *sender = frames.shown(slot);
    // An empty slot reads as five blacks, the same as a sender showing black; a test that must
    // tell the two apart asks frames.shown for the null pointer itself.
    if (sender == nullptr) return {};
    Five five{};
    for (int t = 0; t < ambx::protocol::triplet_count; ++t) {
        const ambx::protocol::Rgb &c = sender->colours[t];
        five[t] = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
    }
    return five;
}

// 1200 LEDs in three packets of 480, 480 and 240, as xLights splits them:
// the five even groups of 240 LEDs are red, red, green, green, blue once
// the frame is whole.
TEST(DdpFramesTest, FramesInPartsShowOnPushOrOnEveryPacket)
{
    struct Step {
        std::vector<uint8_t> datagram;
        DdpOutcome outcome;
        Five shown;
    };
    // The frame before the one under test, so that what is left of it can be seen behind the new
    // parts. The five are expected white after 480 of the 1200 LEDs already: LEDs that have not
    // come yet do not count as black.
    const auto white_frame = [](bool every, bool last) {
        return std::vector<Step>{
            {packet(white, 0, 480, every), DdpOutcome::shown, {white, white, white, white, white}},
            {packet(white, 480, 480, every),
             DdpOutcome::shown,
             {white, white, white, white, white}},
            {packet(white, 960, 240, every || last),
             DdpOutcome::shown,
             {white, white, white, white, white}},
        };
    };
    // `every` and `last` set the push flags of the white frame only; the packets in `then` carry
    // their own.
    struct Frame {
        const char *name;
        bool every, last;
        std::vector<Step> then;
    };
    // The first and third cases send the same second frame up to its last push flag, yet one is
    // held and the other shown: what decides is whether the sender pushed in the white frame. A
    // held packet leaves the five as they were, and its pixels come out with the next push, even
    // one that brings no data.
    const Frame frames[] = {
        {"xLights: push on the last packet only",
         false,
         true,
         {
             {packet(red, 0, 480, false), DdpOutcome::held, {white, white, white, white, white}},
             {packet(green, 480, 480, false),
              DdpOutcome::held,
              {white, white, white, white, white}},
             {packet(blue, 960, 240, true), DdpOutcome::shown, {red, red, green, green, blue}},
         }},
        {"push on every packet",
         true,
         true,
         {
             {packet(red, 0, 480, true), DdpOutcome::shown, {red, red, white, white, white}},
             {packet(green, 480, 480, true), DdpOutcome::shown, {red, red, green, green, white}},
             {packet(blue, 960, 240, true), DdpOutcome::shown, {red, red, green, green, blue}},
         }},
        {"a sender that never pushes",
         false,
         false,
         {
             {packet(red, 0, 480, false), DdpOutcome::shown, {red, red, white, white, white}},
             {packet(green, 480, 480, false), DdpOutcome::shown, {red, red, green, green, white}},
             {packet(blue, 960, 240, false), DdpOutcome::shown, {red, red, green, green, blue}},
         }},
        {"a push alone after the parts",
         false,
         true,
         {
             {packet(red, 0, 480, false), DdpOutcome::held, {white, white, white, white, white}},
             {packet(green, 480, 480, false),
              DdpOutcome::held,
              {white, white, white, white, white}},
             {packet(blue, 960, 240, false), DdpOutcome::held, {white, white, white, white, white}},
             {packet(0, 0, 0, true), DdpOutcome::shown, {red, red, green, green, blue}},
         }},
    };
    for (const Frame &frame : frames) {
        SCOPED_TRACE(frame.name);
        // A fresh assembler for each case, since a push remembered from the case before would
        // change what is held.
        DdpFrames assembled({});
        // Until it has pushed once, a sender's every packet shows: its first
        // frame builds up on the lights.
        std::vector<Step> steps = white_frame(frame.every, frame.last);
        steps.insert(steps.end(), frame.then.begin(), frame.then.end());
        for (size_t i = 0; i < steps.size(); ++i) {
            // The index counts the white frame too, so step 3 is the first packet of `then`.
            SCOPED_TRACE(i);
            EXPECT_EQ(accept(assembled, steps[i].datagram), steps[i].outcome);
            EXPECT_EQ(shown(assembled), steps[i].shown);
        }
    }
}

TEST(DdpFramesTest, LedGroupsAsForRawUdp)
{
    // The ends are swapped on purpose: triplet 0 takes LED 9, the only blue one, and triplet 4
    // takes the red LEDs 0 and 1, so an ignored group shows as a wrong colour.
    ambx::bridge::LedGroups groups{};
    ASSERT_TRUE(ambx::bridge::read_led_group("0=9-9", groups));
    ASSERT_TRUE(ambx::bridge::read_led_group("4=0-1", groups));
    DdpFrames frames(groups);
    std::vector<uint8_t> rgb = run_of(red, 9);
    const std::vector<uint8_t> last = run_of(blue, 1);
    rgb.insert(rgb.end(), last.begin(), last.end());
    ambx::test::DdpFields fields;
    fields.data = rgb;
    accept(frames, ambx::test::ddp_packet(fields));
    // Ten LEDs: triplets 1-3 their even share (2-3, 4-5, 6-7), 0 and 4 as given.
    EXPECT_EQ(shown(frames), (Five{blue, red, red, red, red}));
}

// Each sender by address and port has a frame of its own; past the few kept
// a newcomer waits until one of them falls silent.
TEST(DdpFramesTest, SendersApartUntilSilentAndAFewAtOnce)
{
    DdpFrames frames({});
    // The senders start a tenth of a second apart so that they fall silent one by one, and red + i
    // changes only the blue byte (0xFF0000, 0xFF0001 and so on), so each slot can be told from the
    // others.
    for (int i = 0; i < DdpFrames::most_senders; ++i)
        ASSERT_EQ(accept(frames, packet(red + uint32_t(i), 0, 5, true), uint16_t(4000 + i),
                         i * second_ns / 10),
                  DdpOutcome::shown);
    EXPECT_EQ(accept(frames, packet(green, 0, 5, true), 5000, second_ns), DdpOutcome::no_room);
    for (int i = 0; i < DdpFrames::most_senders; ++i)
        EXPECT_EQ(shown(frames, i)[2], red + uint32_t(i)) << i;
    // Sender 0 sent at time 0, so its loss falls exactly one silence later. The limit is
    // inclusive: a nanosecond before it the sender is kept, at it the sender is gone, while sender
    // 1 has a tenth of a second left.
    const int64_t first_loss = ambx::bridge::udp_raw_silence_ns;
    EXPECT_EQ(frames.next_loss_ns(), first_loss);
    frames.forget_silent(first_loss - 1);
    EXPECT_NE(frames.shown(0), nullptr);
    frames.forget_silent(first_loss);
    EXPECT_EQ(frames.shown(0), nullptr);
    EXPECT_NE(frames.shown(1), nullptr);
    // The newcomer turned away before now gets the slot that fell free, number 0, and the others
    // keep theirs.
    EXPECT_EQ(accept(frames, packet(green, 0, 5, true), 5000, first_loss), DdpOutcome::shown);
    EXPECT_EQ(shown(frames, 0)[2], green);
    // The newcomer sent last of all, at first_loss, so one silence after that nobody is left and
    // no loss is due.
    frames.forget_silent(first_loss + ambx::bridge::udp_raw_silence_ns);
    for (int i = 0; i < DdpFrames::most_senders; ++i) EXPECT_EQ(frames.shown(i), nullptr) << i;
    EXPECT_EQ(frames.next_loss_ns(), ambx::frames::never);
}

} // namespace
