/*
 * Checks the reader for E1.31 packets, which carry DMX slots over the network, and the rule for
 * late sequence numbers. Packets come from a builder that fills in sound defaults, so a test sets
 * just the fields it cares about or damages finished bytes. The reader returns a fault together
 * with the packet, and the fields are compared after the fault is known to be none.
 */
#include "tools/ambx-bridge/e131_packet.h"

#include "testing/e131_builder/e131_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ambx::bridge::E131Fault;
using ambx::bridge::read_e131_packet;
using ambx::test::e131_packet;
using ambx::test::E131Fields;

// Passes on the fault and drops the packet, so a temporary vector is enough as an argument.
E131Fault fault_of(const std::vector<uint8_t> &bytes) { return read_e131_packet(bytes).fault; }

TEST(E131PacketTest, ReadsTheFieldsOfASoundPacket)
{
    // The two bytes of the universe differ, so reading them in the wrong order would give 0x3412.
    E131Fields fields;
    fields.name = "desk";
    fields.priority = 150;
    fields.sequence = 77;
    fields.universe = 0x1234;
    fields.slots = {1, 2, 3, 4};
    const auto bytes = e131_packet(fields);
    const auto reading = read_e131_packet(bytes);
    ASSERT_EQ(reading.fault, E131Fault::none);
    const auto &packet = reading.packet;
    EXPECT_EQ(packet.cid[0], 0xC1);
    EXPECT_EQ(packet.cid[15], 0xC1);
    // Builds the string up to the first 0, so the name has to end with one inside its field.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(packet.name.data())), "desk");
    EXPECT_EQ(packet.priority, 150);
    EXPECT_EQ(packet.sequence, 77);
    EXPECT_FALSE(packet.preview);
    EXPECT_FALSE(packet.terminated);
    EXPECT_EQ(packet.universe, 0x1234);
    EXPECT_EQ(packet.start_code, 0);
    // The start code is reported by itself and is not among the slots: four go in and four come
    // out.
    EXPECT_EQ(std::vector<uint8_t>(packet.slots.begin(), packet.slots.end()),
              (std::vector<uint8_t>{1, 2, 3, 4}));
}

// A start code other than 0 is no fault. The reader reports it, and so leaves it to the caller to
// decide about such packets.
TEST(E131PacketTest, ReadsTheOptionBitsAndTheStartCode)
{
    E131Fields fields;
    fields.preview = true;
    fields.terminated = true;
    fields.start_code = 0xDD;
    const auto bytes = e131_packet(fields);
    const auto reading = read_e131_packet(bytes);
    ASSERT_EQ(reading.fault, E131Fault::none);
    EXPECT_TRUE(reading.packet.preview);
    EXPECT_TRUE(reading.packet.terminated);
    EXPECT_EQ(reading.packet.start_code, 0xDD);
}

// The headers take 125 bytes and the start code one more, so sound packets run from 126 to 638
// bytes with 512 slots. 125 and 639 fail. Both also disagree with their length fields, yet the
// fault is `size`, so that check must come before the layers.
TEST(E131PacketTest, SizeLimits)
{
    E131Fields fields;
    fields.slots.assign(512, 0);
    EXPECT_EQ(fault_of(e131_packet(fields)), E131Fault::none);
    fields.slots.clear();
    EXPECT_EQ(fault_of(e131_packet(fields)), E131Fault::none); // a start code alone
    auto too_long = e131_packet(E131Fields{.slots = std::vector<uint8_t>(512)});
    too_long.push_back(0);
    EXPECT_EQ(fault_of(too_long), E131Fault::size);
    auto truncated = e131_packet(E131Fields{});
    truncated.resize(125);
    EXPECT_EQ(fault_of(truncated), E131Fault::size);
    EXPECT_EQ(fault_of({}), E131Fault::size);
}

// One field wrong at a time, on an otherwise sound packet.
TEST(E131PacketTest, EveryLayerIsChecked)
{
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> spoil;
        E131Fault fault;
    };
    // Bytes 0 to 37 belong to the root layer, 38 to 114 to framing and the rest to DMP. Flags
    // share a byte with the top of the length, so the root flags case keeps the low four bits and
    // spoils the flags alone.
    const Case cases[] = {
        {"preamble size", [](auto &p) { p[1] = 0x11; }, E131Fault::root_layer},
        {"post-amble size", [](auto &p) { p[3] = 1; }, E131Fault::root_layer},
        {"identifier", [](auto &p) { p[4] = 'B'; }, E131Fault::root_layer},
        {"identifier padding", [](auto &p) { p[15] = 1; }, E131Fault::root_layer},
        {"root flags", [](auto &p) { p[16] = 0x60 | (p[16] & 0x0F); }, E131Fault::root_layer},
        {"root length", [](auto &p) { p[17] += 1; }, E131Fault::root_layer},
        {"root vector: extended (sync)", [](auto &p) { p[21] = 8; }, E131Fault::root_layer},
        {"framing flags", [](auto &p) { p[38] ^= 0x80; }, E131Fault::framing_layer},
        {"framing length", [](auto &p) { p[39] -= 1; }, E131Fault::framing_layer},
        {"framing vector", [](auto &p) { p[43] = 1; }, E131Fault::framing_layer},
        {"priority above 200", [](auto &p) { p[108] = 201; }, E131Fault::framing_layer},
        {"universe 0", [](auto &p) { p[113] = p[114] = 0; }, E131Fault::framing_layer},
        {"universe 64000",
         [](auto &p) {
             // 0xFA00 is 64000, one more than the highest universe for data, 63999.
             p[113] = 0xFA;
             p[114] = 0x00;
         },
         E131Fault::framing_layer},
        {"DMP flags", [](auto &p) { p[115] &= 0x0F; }, E131Fault::dmp_layer},
        {"DMP length", [](auto &p) { p[116] += 2; }, E131Fault::dmp_layer},
        {"DMP vector", [](auto &p) { p[117] = 1; }, E131Fault::dmp_layer},
        {"address and data type", [](auto &p) { p[118] = 0xA2; }, E131Fault::dmp_layer},
        {"first property address", [](auto &p) { p[120] = 1; }, E131Fault::dmp_layer},
        {"address increment", [](auto &p) { p[122] = 2; }, E131Fault::dmp_layer},
        {"property value count", [](auto &p) { p[124] -= 1; }, E131Fault::dmp_layer},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so that damage from one does not reach the next.
        auto packet = e131_packet(E131Fields{});
        c.spoil(packet);
        EXPECT_EQ(fault_of(packet), c.fault) << c.what;
    }
}

TEST(E131PacketTest, SequenceRule)
{
    struct Case {
        uint8_t last, next;
        bool late;
    };
    // A number is late when it is 0 to 19 steps behind the last, counted modulo 256. From 10, 247
    // is 237 ahead or 19 behind, so late; 246 is 20 behind and accepted. 255 to 0 is one step
    // forward.
    const Case cases[] = {
        {10, 11, false},  {10, 10, true}, {10, 9, true},   {10, 247, true}, // 247 is 10 - 19
        {10, 246, false}, // 20 back: a sender that restarted
        {255, 0, false},  {0, 255, true}, {0, 128, false}, {0, 127, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ambx::bridge::e131_sequence_is_late(c.last, c.next), c.late)
            << int{c.last} << " then " << int{c.next};
}

} // namespace
