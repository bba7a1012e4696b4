/*
 * Feeds a light-server session the text a client would send and checks the replies, the colours
 * and priority it then holds, and whether the connection goes on. No socket is involved: say()
 * hands the bytes to consume(), copies the waiting replies and reports them as sent, so a call
 * returns only what is new since the last one. Colours are read by index in the order of the `get
 * lights` reply, so 1 is left, 2 centre and 3 right. A session remembers earlier lines, so each
 * table case starts a fresh one.
 */
#include "tools/ambx-bridge/light_server_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ambx::bridge::LightServerSession;
using ambx::protocol::Rgb;

// Sends `text`, and returns what the client would read back.
std::string say(LightServerSession &session, const std::string &text, bool goes_on = true)
{
    // The length goes along with the bytes, so a NUL inside `text` reaches the session instead of
    // ending the line early.
    EXPECT_EQ(session.consume(std::span<const char>(text.data(), text.size())), goes_on) << text;
    // Copied before replies_sent() tells the session that these bytes are gone.
    const std::string replies(session.replies());
    session.replies_sent(replies.size());
    return replies;
}

TEST(LightServerSessionTest, AnswersTheHandshakeAndQueries)
{
    struct Case {
        const char *line;
        const char *reply;
    };
    // An empty reply does not mean a refusal: say() also expects the connection to go on, so these
    // `set` lines and the blank line count as understood.
    const Case cases[] = {
        {"hello\n", "hello\n"},
        {"ping\n", "ping 1\n"},
        {"get version\n", "version 5\n"},
        {"get lights\n", "lights 5\n"
                         "light topleft scan 0 50 0 50\n"
                         "light left scan 0 100 0 20\n"
                         "light centre scan 0 100 20 80\n"
                         "light right scan 0 100 80 100\n"
                         "light topright scan 0 50 50 100\n"},
        {"hello\r\n", "hello\n"},
        {"  ping  \t\n", "ping 1\n"},
        {"\n", ""},
        {"set priority 1\n", ""},
        {"set light left speed 100\n", ""},
        {"set light left interpolation 1\n", ""},
        {"set light left use 1\n", ""},
        {"set light left singlechange 0.5\n", ""},
    };
    for (const Case &c : cases) {
        LightServerSession session;
        EXPECT_EQ(say(session, c.line), c.reply) << c.line;
    }
}

TEST(LightServerSessionTest, LinesMayArriveInPiecesAndSeveralAtOnce)
{
    LightServerSession session;
    EXPECT_EQ(say(session, "hel"), "");
    // This piece completes "hello" and leaves "pi" waiting, which the next piece turns into
    // "ping". Only a newline makes the session answer.
    EXPECT_EQ(say(session, "lo\npi"), "hello\n");
    EXPECT_EQ(say(session, "ng\nget version\nping\n"), "ping 1\nversion 5\nping 1\n");
}

TEST(LightServerSessionTest, ColoursShowAtOnceUntilTheClientSyncs)
{
    LightServerSession session;
    EXPECT_FALSE(session.offers_colours());
    say(session, "set light left rgb 1 0.5 0\n");
    EXPECT_TRUE(session.offers_colours());
    // Levels from 0 to 1 are scaled to 255 and rounded to the nearest: 0.5 gives 127.5, which
    // becomes 128.
    EXPECT_EQ(session.colours()[1], (Rgb{255, 128, 0}));

    // The first sync changes how the session treats this client: the colour that follows it in the
    // same piece waits for the next sync.
    say(session, "sync\nset light centre rgb 0 0 1\n");
    EXPECT_EQ(session.colours()[2], (Rgb{})) << "a syncing client shows colours at sync";
    say(session, "sync\n");
    EXPECT_EQ(session.colours()[2], (Rgb{0, 0, 255}));
}

TEST(LightServerSessionTest, LevelsAreClampedAndUnknownLightsIgnored)
{
    LightServerSession session;
    // -3 is clamped to 0 and 2.5 to 255, while 1e-9 is a valid number that rounds to 0. The
    // unknown light's line is still accepted, as say() expects the connection to go on.
    say(session, "set light right rgb -3 2.5 1e-9\nset light ceiling rgb 1 1 1\n");
    EXPECT_EQ(session.colours()[3], (Rgb{0, 255, 0}));
    for (int t : {0, 1, 2, 4}) EXPECT_EQ(session.colours()[t], (Rgb{})) << t;
}

// libboblight prints its numbers in its process's locale.
TEST(LightServerSessionTest, LevelsTakeACommaAsTheDecimalPoint)
{
    struct Case {
        const char *line;
        Rgb left;
    };
    // Spaces alone separate the levels, so a comma can only belong to a number. ",5" is 0.5 and
    // gives 128, "0," is 0, and "2,5e-1" is 0.25, which gives 63.75 and so 64. Clamping comes
    // after reading: -0,1 ends as 0 and 1,5 as 255.
    const Case cases[] = {
        {"set light left rgb 0,2 0,4 0,8\n", {51, 102, 204}},
        {"set light left rgb 0.2 0.4 0.8\n", {51, 102, 204}},
        {"set light left rgb 1,000000 0,500000 0,000000\n", {255, 128, 0}},
        {"set light left rgb ,5 0, 1\n", {128, 0, 255}},
        {"set light left rgb 2,5e-1 -0,1 1,5\n", {64, 0, 255}},
    };
    for (const Case &c : cases) {
        LightServerSession session;
        say(session, c.line);
        EXPECT_EQ(session.colours()[1], c.left) << c.line;
    }
}

TEST(LightServerSessionTest, PriorityOffHidesTheClient)
{
    LightServerSession session;
    say(session, "set light left rgb 1 1 1\n");
    EXPECT_EQ(session.priority(), ambx::bridge::light_server_default_priority);
    // 255 is the largest priority accepted, and it only hides the colours: after priority 7 they
    // are offered again without a new rgb line.
    say(session, "set priority 255\n");
    EXPECT_FALSE(session.offers_colours());
    say(session, "set priority 7\n");
    EXPECT_TRUE(session.offers_colours());
    EXPECT_EQ(session.priority(), 7);
}

// A client that cannot be understood is told why in -v, in the words that
// point at its fault: a command it got wrong, or a number it wrote badly.
TEST(LightServerSessionTest, MalformedLinesAndQuitEndTheConnection)
{
    // A std::string, because one of the lines holds a NUL that a plain C string would end at.
    struct Case {
        std::string line;
        const char *reason;
    };
    // A wrong word or a wrong count of levels is an unknown command; a line of the right shape
    // with an unreadable or out-of-range number is a bad number. The reason quotes the line
    // without its newline and shows bytes that cannot be printed as "?".
    const Case cases[] = {
        {"quit\n", "quit"},
        {"helo\n", "unknown command: helo"},
        {"get\n", "unknown command: get"},
        {"get colours\n", "unknown command: get colours"},
        {"set priority 256\n", "bad number: set priority 256"},
        {"set priority -1\n", "bad number: set priority -1"},
        {"set priority high\n", "bad number: set priority high"},
        {"set priority 1,5\n", "bad number: set priority 1,5"},
        {"set light left rgb 1 1\n", "unknown command: set light left rgb 1 1"},
        {"set light left rgb 1 1 1 1\n", "unknown command: set light left rgb 1 1 1 1"},
        {"set light left rgb 1 nan 1\n", "bad number: set light left rgb 1 nan 1"},
        {"set light left rgb 1 inf 1\n", "bad number: set light left rgb 1 inf 1"},
        {"set light left rgb 1 0x1 1\n", "bad number: set light left rgb 1 0x1 1"},
        {"set light left rgb 0,5,1 0 0\n", "bad number: set light left rgb 0,5,1 0 0"},
        {"set light left rgb 0,5.1 0 0\n", "bad number: set light left rgb 0,5.1 0 0"},
        {"set light left rgb 0.5,1 0 0\n", "bad number: set light left rgb 0.5,1 0 0"},
        {"set light left rgb , 0 0\n", "bad number: set light left rgb , 0 0"},
        {"set light left blink 1\n", "unknown command: set light left blink 1"},
        {"set light left speed\n", "unknown command: set light left speed"},
        {"\x01\x02\x03\n", "unknown command: ???"},
        {std::string("hello\0\n", 7), "unknown command: hello?"},
    };
    for (const Case &c : cases) {
        LightServerSession session;
        say(session, c.line, false);
        EXPECT_STREQ(session.end_reason(), c.reason) << c.line;
    }
}

TEST(LightServerSessionTest, ALineLongerThanTheLimitEndsTheConnection)
{
    LightServerSession session;
    // Exactly the limit is still allowed, and the newline does not count towards it. Once that
    // line has ended the count starts again, so a second one of the same length fits too.
    const std::string longest(LightServerSession::line_limit, ' ');
    say(session, longest);
    say(session, "\n");
    say(session, longest);
    // One byte more ends the connection at once, without waiting for a newline.
    say(session, " ", false);
}

TEST(LightServerSessionTest, RepliesThatAreNeverReadEndTheConnection)
{
    LightServerSession session;
    const std::string ask = "get lights\n";
    bool goes_on = true;
    size_t asked = 0;
    // Goes round say(), which would take the replies away, so that they pile up. The bound of 1000
    // only keeps the loop finite if the session never gives up.
    for (; goes_on && asked < 1000; ++asked)
        goes_on = session.consume(std::span<const char>(ask.data(), ask.size()));
    EXPECT_FALSE(goes_on);
    EXPECT_LE(session.replies().size(), LightServerSession::reply_limit);
    // The refused request is counted too. One reply is 157 bytes, so at most 99 of them, 15,543
    // bytes, may pile up before the session ends.
    EXPECT_LT(asked, 100u);
}

} // namespace
