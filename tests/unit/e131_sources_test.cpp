/*
 * Feeds E131Sources with packets built in memory and checks whose colours win. A Sender turns its
 * fields into bytes, parses them back and passes the result on with a time the test chooses, so
 * silence of several seconds needs no real waiting. Times are int64_t nanoseconds. Most tests then
 * compare shown(), which reduces the current winner to one colour.
 */
#include "tools/ambx-bridge/e131_sources.h"

#include "testing/e131_builder/e131_builder.h"

#include <gtest/gtest.h>

namespace {

using ambx::bridge::E131Outcome;
using ambx::bridge::E131Sources;
using ambx::protocol::Rgb;
using ambx::test::E131Fields;
using ambx::test::five_colours;

constexpr int64_t second = 1'000'000'000;

// Keeps each built packet alive while the sources read it.
struct Sender {
    E131Fields fields;

    E131Outcome send(E131Sources &sources, int64_t now_ns)
    {
        const auto bytes = ambx::test::e131_packet(fields);
        const auto reading = ambx::bridge::read_e131_packet(bytes);
        // ASSERT_EQ works only in void functions, so a fault is recorded here and the packet is
        // still handed on.
        EXPECT_EQ(reading.fault, ambx::bridge::E131Fault::none);
        const E131Outcome outcome = sources.accept_packet(reading.packet, now_ns);
        // The next packet from this Sender must carry a newer number. Senders that share a cid do
        // not share this counter, so tests using several of them set the sequence by hand.
        ++fields.sequence;
        return outcome;
    }
};

Sender sender(uint8_t cid, uint8_t priority, uint32_t colour)
{
    Sender s;
    s.fields.cid_byte = cid;
    s.fields.name = "sender " + std::to_string(cid);
    s.fields.priority = priority;
    s.fields.slots = five_colours(colour, colour, colour, colour, colour);
    return s;
}

// {1, 2, 3} stands for no winner: it differs from red, green and black, so a vanished source
// cannot pass for a dark one.
Rgb shown(const E131Sources &sources)
{
    const auto *winner = sources.winner();
    return winner == nullptr ? Rgb{1, 2, 3} : winner->colours[1];
}

constexpr Rgb red{255, 0, 0}, green{0, 255, 0}, none{1, 2, 3};

TEST(E131SourcesTest, HigherPriorityWinsWhicheverCameFirst)
{
    E131Sources sources(1, 1);
    Sender low = sender(1, 100, 0xFF0000), high = sender(2, 150, 0x00FF00);
    low.send(sources, 0);
    high.send(sources, 1);
    EXPECT_EQ(shown(sources), green);
    low.send(sources, 2);
    EXPECT_EQ(shown(sources), green);

    // The senders keep counting their sequence, but this object has seen none of their packets, so
    // the higher numbers do not matter.
    E131Sources reversed(1, 1);
    high.send(reversed, 0);
    low.send(reversed, 1);
    EXPECT_EQ(shown(reversed), green);
}

TEST(E131SourcesTest, AmongEqualsTheLatestHoldsUntilItStops)
{
    E131Sources sources(1, 1);
    Sender first = sender(1, 100, 0xFF0000), second_sender = sender(2, 100, 0x00FF00);
    first.send(sources, 0);
    second_sender.send(sources, 1);
    first.send(sources, 2); // still sending, but it does not take over
    EXPECT_EQ(shown(sources), green);
    second_sender.fields.terminated = true;
    EXPECT_EQ(second_sender.send(sources, 3), E131Outcome::terminated);
    EXPECT_EQ(shown(sources), red);
}

TEST(E131SourcesTest, ASourceSilentFor2500MsIsGone)
{
    E131Sources sources(1, 1);
    Sender high = sender(2, 150, 0x00FF00), low = sender(1, 100, 0xFF0000);
    high.send(sources, 0);
    // Both start at 0, but low is heard again at 2 s. High therefore lapses at 2.5 s and low at
    // 4.5 s. A source is still held one nanosecond before its limit and gone exactly on it.
    low.send(sources, 0);
    low.send(sources, 2 * second);
    EXPECT_EQ(sources.next_loss_ns(), 2'500'000'000);
    sources.forget_silent(2'499'999'999);
    EXPECT_EQ(shown(sources), green);
    sources.forget_silent(2'500'000'000);
    EXPECT_EQ(shown(sources), red);
    sources.forget_silent(4'500'000'000);
    EXPECT_EQ(shown(sources), none);
    EXPECT_EQ(sources.next_loss_ns(), INT64_MAX);
}

TEST(E131SourcesTest, LatePacketsPreviewAndOtherDataChangeNothing)
{
    E131Sources sources(1, 1);
    Sender s = sender(1, 100, 0xFF0000);
    // The later senders reuse cid 1, so they count as this same source. Sequence 45 is behind 50
    // and late, while 60 and 61 are ahead, so those two are turned away for their preview flag and
    // start code, not their age.
    s.fields.sequence = 50;
    s.send(sources, 0);

    Sender late = sender(1, 100, 0x00FF00);
    late.fields.sequence = 45;
    EXPECT_EQ(late.send(sources, 1), E131Outcome::late);
    Sender preview = sender(1, 100, 0x00FF00);
    preview.fields.sequence = 60;
    preview.fields.preview = true;
    EXPECT_EQ(preview.send(sources, 1), E131Outcome::preview);
    Sender other = sender(1, 100, 0x00FF00);
    other.fields.sequence = 61;
    other.fields.start_code = 0xDD;
    EXPECT_EQ(other.send(sources, 1), E131Outcome::other_data);
    Sender elsewhere = sender(1, 100, 0x00FF00);
    elsewhere.fields.universe = 2;
    EXPECT_EQ(elsewhere.send(sources, 1), E131Outcome::other_universe);
    EXPECT_EQ(shown(sources), red);

    // A late terminate does not end the source either.
    late.fields.terminated = true;
    late.fields.sequence = 49;
    EXPECT_EQ(late.send(sources, 2), E131Outcome::late);
    EXPECT_EQ(shown(sources), red);
}

TEST(E131SourcesTest, KeepsABoundedNumberOfSenders)
{
    E131Sources sources(1, 1);
    // The index serves as cid and as arrival time. Sender 200 below is a newcomer only while
    // most_sources does not exceed 200.
    for (int i = 0; i < E131Sources::most_sources; ++i) {
        Sender s = sender(static_cast<uint8_t>(i), 100, 0xFF0000);
        EXPECT_EQ(s.send(sources, i), E131Outcome::taken);
    }
    Sender one_more = sender(200, 200, 0x00FF00);
    // Even priority 200 pushes nobody out of a full table. At 3 s all the earlier senders have
    // been silent for more than 2.5 s, so forgetting them makes room.
    EXPECT_EQ(one_more.send(sources, 100), E131Outcome::no_room);
    EXPECT_EQ(shown(sources), red);
    sources.forget_silent(3 * second);
    EXPECT_EQ(one_more.send(sources, 3 * second), E131Outcome::taken);
    EXPECT_EQ(shown(sources), green);
}

TEST(E131SourcesTest, TakesFifteenChannelsFromTheStartChannelAndZeroesWhatIsMissing)
{
    // 498 is the last start channel with fifteen channels left: 498 + 14 = 512. Channels count
    // from one, so channel 498 is slots[497].
    E131Sources sources(7, 498);
    Sender s = sender(1, 100, 0);
    s.fields.universe = 7;
    s.fields.slots.assign(512, 0);
    for (int i = 0; i < 15; ++i) s.fields.slots[497 + i] = static_cast<uint8_t>(i + 1);
    s.send(sources, 0);
    EXPECT_EQ(sources.winner()->colours[0], (Rgb{1, 2, 3}));
    EXPECT_EQ(sources.winner()->colours[4], (Rgb{13, 14, 15}));

    // Starting at channel 2 skips the 9 and takes 10, 11, 12 as the first colour. The second would
    // begin at channel 5, past the four slots sent, and so reads as zero.
    E131Sources short_sender(7, 2);
    s.fields.slots = {9, 10, 11, 12};
    s.send(short_sender, 0);
    EXPECT_EQ(short_sender.winner()->colours[0], (Rgb{10, 11, 12}));
    EXPECT_EQ(short_sender.winner()->colours[1], (Rgb{}));
}

TEST(E131SourcesTest, NamesArePrintable)
{
    E131Sources sources(1, 1);
    Sender s = sender(1, 100, 0);
    // Of these 74 characters 64 remain, and each unprintable one becomes a single question mark,
    // so the others keep their places.
    s.fields.name = std::string("a\nb\x1b", 4) + std::string(70, 'x');
    s.send(sources, 0);
    const std::string name = sources.winner()->name;
    EXPECT_EQ(name.substr(0, 4), "a?b?");
    EXPECT_EQ(name.size(), 64u);
}

} // namespace
