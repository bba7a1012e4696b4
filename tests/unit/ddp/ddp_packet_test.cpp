// DDP datagrams from the builder, laid out field by field as the senders
// lay them out: which are pixels, where they go, and why the rest is dropped.
#include "tools/ambx-bridge/ddp/ddp_packet.h"

#include "testing/ddp_builder/ddp_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ambx::bridge::DdpRead;
using ambx::test::DdpFields;

// Six different values, so that data cut short, shifted or out of order cannot pass for the right
// data.
const std::vector<uint8_t> two_leds{1, 2, 3, 4, 5, 6};

// Starts from the builder's defaults and fills in the data before `change` runs, so a case can
// clear, resize or replace it and names only the fields it is about.
DdpFields with(const std::function<void(DdpFields &)> &change)
{
    DdpFields fields;
    fields.data = two_leds;
    change(fields);
    return fields;
}

// Each case bends one header that is otherwise good, so the outcome can be put down to that
// change. The short ones are written out as bytes: nine are one fewer than the plain header, and
// the flag byte 0x51 promises a four-byte timecode after the ten, of which only two bytes are
// there.
TEST(DdpPacketTest, WhatEachHeaderSays)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> datagram;
        DdpRead read;
        // Offset, data and push are compared only for pixels, so the cases that expect a drop
        // leave them at their defaults.
        size_t offset = 0;
        std::vector<uint8_t> data = {};
        bool push = false;
    };
    const auto packet = [](const std::function<void(DdpFields &)> &change) {
        return ambx::test::ddp_packet(with(change));
    };
    // Several cases sit on either side of a limit. Six bytes at ddp_frame_bytes - 6 end exactly at
    // the end of the frame, and at - 5 they run one byte over. Offset 0xFFFFFFFE plus 6 is 4 in 32
    // bits, so a check on a wrapped sum would let it in. Two bytes of data behind a timecode make
    // six bytes after the plain header, which a length of 6 matches only if the timecode is
    // wrongly counted as data.
    const Case cases[] = {
        {"LedFx: RGB, push", packet([](DdpFields &) {}), DdpRead::pixels, 0, two_leds, true},
        {"a part of a split frame", packet([](DdpFields &f) { f.push = false, f.offset = 1440; }),
         DdpRead::pixels, 1440, two_leds, false},
        {"data type 0x00", packet([](DdpFields &f) { f.data_type = 0x00; }), DdpRead::pixels, 0,
         two_leds, true},
        {"data type 0x0B", packet([](DdpFields &f) { f.data_type = 0x0B; }), DdpRead::pixels, 0,
         two_leds, true},
        {"a timecode before the data", packet([](DdpFields &f) { f.timecode = true; }),
         DdpRead::pixels, 0, two_leds, true},
        {"every sequence number", packet([](DdpFields &f) { f.sequence = 15; }), DdpRead::pixels, 0,
         two_leds, true},
        {"to every output", packet([](DdpFields &f) { f.destination = 255; }), DdpRead::pixels, 0,
         two_leds, true},
        {"a push without data",
         packet([](DdpFields &f) { f.data.clear(); }),
         DdpRead::pixels,
         0,
         {},
         true},
        {"a length field short of the data: the rest is padding",
         packet([](DdpFields &f) { f.length = 3; }),
         DdpRead::pixels,
         0,
         {1, 2, 3},
         true},
        {"the last LED kept",
         packet([](DdpFields &f) { f.offset = ambx::bridge::ddp_frame_bytes - 6; }),
         DdpRead::pixels, ambx::bridge::ddp_frame_bytes - 6, two_leds, true},
        {"a query", packet([](DdpFields &f) { f.query = true, f.data.clear(); }),
         DdpRead::not_pixels},
        {"a reply", packet([](DdpFields &f) { f.reply = true; }), DdpRead::not_pixels},
        {"storage", packet([](DdpFields &f) { f.storage = true; }), DdpRead::not_pixels},
        {"to control", packet([](DdpFields &f) { f.destination = 246; }), DdpRead::not_pixels},
        {"to configuration", packet([](DdpFields &f) { f.destination = 250; }),
         DdpRead::not_pixels},
        {"to status", packet([](DdpFields &f) { f.destination = 251; }), DdpRead::not_pixels},
        {"RGBW", packet([](DdpFields &f) { f.data_type = 0x1B; }), DdpRead::rgbw},
        {"version 0", packet([](DdpFields &f) { f.version = 0; }), DdpRead::wrong_version},
        {"version 2", packet([](DdpFields &f) { f.version = 2; }), DdpRead::wrong_version},
        {"version 3", packet([](DdpFields &f) { f.version = 3; }), DdpRead::wrong_version},
        {"empty", {}, DdpRead::short_header},
        {"nine bytes", {0x41, 0, 1, 1, 0, 0, 0, 0, 0}, DdpRead::short_header},
        {"a timecode flag and no timecode",
         {0x51, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         DdpRead::short_header},
        {"a length field one past the data", packet([](DdpFields &f) { f.length = 7; }),
         DdpRead::length_past_data},
        {"a length field of 65535", packet([](DdpFields &f) { f.length = 65535; }),
         DdpRead::length_past_data},
        {"a timecode counted as data",
         packet([](DdpFields &f) { f.timecode = true, f.data.resize(2), f.length = 6; }),
         DdpRead::length_past_data},
        {"one byte past the LEDs kept",
         packet([](DdpFields &f) { f.offset = ambx::bridge::ddp_frame_bytes - 5; }),
         DdpRead::past_frame},
        {"an offset past the LEDs kept",
         packet([](DdpFields &f) { f.offset = ambx::bridge::ddp_frame_bytes + 3; }),
         DdpRead::past_frame},
        {"an offset that wraps with its length",
         packet([](DdpFields &f) { f.offset = 0xFFFFFFFE; }), DdpRead::past_frame},
        {"more data than the LEDs kept",
         packet([](DdpFields &f) { f.data.assign(ambx::bridge::ddp_frame_bytes + 3, 7); }),
         DdpRead::past_frame},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ambx::bridge::DdpReading reading = ambx::bridge::read_ddp_packet(c.datagram);
        // A wrong outcome ends the whole test here, since the pixels compared below mean something
        // only when the outcome is the expected one.
        ASSERT_EQ(reading.read, c.read);
        // Pixels and datagrams that are not pixels have no drop text; every other outcome in the
        // table must have one, so a new kind of drop needs its text as well.
        EXPECT_EQ(ambx::bridge::ddp_drop_text(c.read) == nullptr,
                  c.read == DdpRead::pixels || c.read == DdpRead::not_pixels);
        if (c.read != DdpRead::pixels) continue;
        EXPECT_EQ(reading.pixels.offset, c.offset);
        // Copied into a vector so that the bytes compare by value, an empty run included.
        EXPECT_EQ(std::vector<uint8_t>(reading.pixels.data.begin(), reading.pixels.data.end()),
                  c.data);
        EXPECT_EQ(reading.pixels.push, c.push);
    }
}

} // namespace
