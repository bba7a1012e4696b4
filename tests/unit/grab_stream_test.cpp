// The pieces of ambx-grab between a stream and the pipe: PPM headers as they
// arrive byte by byte, smoothing by time, and the output delay.
#include "tests/support/print_colours.h"
#include "tools/ambx-grab/delay_line.h"
#include "tools/ambx-grab/ppm_header.h"
#include "tools/ambx-grab/smoother.h"

#include <gtest/gtest.h>

#include <string>

namespace ambx::grab {
namespace {

struct HeaderCase {
    const char *name;
    std::string bytes;
    HeaderParse parse;
    // These three are compared only when the parse is complete; rows with another result leave
    // them at zero.
    int width = 0;
    int height = 0;
    size_t length = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of a dump of the
// struct's bytes.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class PpmHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(PpmHeaders, ParseOnlyWhatHasArrived)
{
    const HeaderCase &c = GetParam();
    const auto *bytes = reinterpret_cast<const uint8_t *>(c.bytes.data());
    const PpmHeader header = parse_ppm_header(bytes, c.bytes.size());
    EXPECT_EQ(header.parse, c.parse);
    if (c.parse == HeaderParse::complete) {
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.length, c.length);
    }
    // Any shorter prefix of a good header is incomplete, never wrong.
    if (c.parse != HeaderParse::invalid) {
        // The parsed length bounds the loop because from there on the header is complete and
        // further bytes are pixels. For "P6\n160 90\n255\n" the length is 3 + 7 + 4 = 14, so the
        // prefixes of 0 to 13 bytes must be incomplete.
        for (size_t n = 0; n < c.bytes.size() && n < header.length; ++n)
            EXPECT_EQ(parse_ppm_header(bytes, n).parse, HeaderParse::incomplete) << n;
    }
}

// The single blank after the last number belongs to the header: without it, as in DigitsMayGoOn,
// 255 could still grow into 2550. Comments and runs of blanks count towards the length, which
// gives 18 + 7 + 4 = 29 for CommentsAndBlanks.
const HeaderCase header_cases[] = {
    {"AsFfmpegWritesIt", "P6\n160 90\n255\n\x01\x02", HeaderParse::complete, 160, 90, 14},
    {"CommentsAndBlanks", "P6 # made by hand\n 2\t3 #\n255 ", HeaderParse::complete, 2, 3, 29},
    {"WithoutPixelsYet", "P6\n160 90\n255\n", HeaderParse::complete, 160, 90, 14},
    {"DigitsMayGoOn", "P6\n160 90\n255", HeaderParse::incomplete},
    {"PgmIsNoColour", "P5\n160 90\n255\n", HeaderParse::invalid},
    {"TextPpm", "P3\n160 90\n255\n", HeaderParse::invalid},
    {"NoBlankAfterMagic", "P6160 90 255\n", HeaderParse::invalid},
    {"SixteenBit", "P6\n160 90\n65535\n", HeaderParse::invalid},
    {"ZeroWidth", "P6\n0 90\n255\n", HeaderParse::invalid},
    {"HugeHeight", "P6\n160 99999999999999999999\n255\n", HeaderParse::invalid},
    {"LetterInWidth", "P6\n1x0 90\n255\n", HeaderParse::invalid},
    {"EndlessComment", "P6\n#" + std::string(2000, 'x'), HeaderParse::invalid},
    {"CompleteOnlyBeyondTheLongestHeader", "P6\n160 90\n#" + std::string(2000, 'x') + "\n255\n",
     HeaderParse::invalid},
    {"Junk", "\xff\xd8\xff\xe0", HeaderParse::invalid},
};

// The row names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Headers, PpmHeaders, testing::ValuesIn(header_cases),
                         [](const auto &info) { return info.param.name; });

constexpr int64_t ms = 1'000'000;

protocol::Colours all(protocol::Rgb colour)
{
    protocol::Colours colours;
    colours.fill(colour);
    return colours;
}

// From black to white over 200 ms with a 100 ms time constant, at 10 and at
// 60 pictures a second: the light at 200 ms is the same.
TEST(Smoother, FollowsByTimeNotByPictureCount)
{
    protocol::Rgb at_200ms[2];
    // The second period is cut to 16,666,666 ns, so twelve steps end at 199,999,992 ns, 8 ns short
    // of 200 ms. That is far too little to change an 8-bit colour.
    const int64_t periods[2] = {100 * ms, 200 * ms / 12};
    for (int run = 0; run < 2; ++run) {
        Smoother smoother(100 * ms);
        // Gives the smoother its starting colour and the time from which the first step is
        // measured.
        smoother.follow(all({0, 0, 0}), 0);
        protocol::Colours last;
        for (int64_t t = periods[run]; t <= 200 * ms; t += periods[run])
            last = smoother.follow(all({255, 255, 255}), t);
        at_200ms[run] = last[2];
    }
    EXPECT_EQ(at_200ms[0], at_200ms[1]);
    // More exactly 220.49, so the result is 220 whether the value is rounded or cut off.
    EXPECT_EQ(at_200ms[0], (protocol::Rgb{220, 220, 220})); // 255 * (1 - e^-2) = 220.5
}

TEST(Smoother, WithoutTimeConstantPassesColoursAsTheyAre)
{
    // Zero turns smoothing off: only one nanosecond after black, the new colour must come out
    // whole.
    Smoother smoother(0);
    smoother.follow(all({0, 0, 0}), 0);
    EXPECT_EQ(smoother.follow(all({1, 2, 3}), 1), all({1, 2, 3}));
}

TEST(DelayLine, HoldsEachSetForTheDelayInOrder)
{
    // A set falls due at its push time plus the delay, here at 100 ms and at 40 + 100 = 140 ms. It
    // can be taken at that very instant but not 1 ms earlier, and due_ns follows the oldest set
    // still held.
    DelayLine delay(100 * ms, 4);
    delay.push(all({1, 1, 1}), 0);
    delay.push(all({2, 2, 2}), 40 * ms);
    protocol::Colours out;
    EXPECT_EQ(delay.due_ns(), 100 * ms);
    EXPECT_FALSE(delay.pop_due(99 * ms, out));
    ASSERT_TRUE(delay.pop_due(100 * ms, out));
    EXPECT_EQ(out, all({1, 1, 1}));
    EXPECT_FALSE(delay.pop_due(139 * ms, out));
    ASSERT_TRUE(delay.pop_due(140 * ms, out));
    EXPECT_EQ(out, all({2, 2, 2}));
    EXPECT_TRUE(delay.empty());
    EXPECT_EQ(delay.due_ns(), ambx::frames::never);
}

TEST(DelayLine, WhenFullDropsTheOldest)
{
    DelayLine delay(100 * ms, 2);
    // The third push finds both places taken and drops set 1. Sets 2 and 3 are due at 102 and 103
    // ms, so at 200 ms both are ready and the older one comes out first.
    for (uint8_t i = 1; i <= 3; ++i) delay.push(all({i, i, i}), i * ms);
    protocol::Colours out;
    ASSERT_TRUE(delay.pop_due(200 * ms, out));
    EXPECT_EQ(out, all({2, 2, 2}));
}

} // namespace
} // namespace ambx::grab
