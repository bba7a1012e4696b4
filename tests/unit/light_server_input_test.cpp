// The light server on a real socket, its time moved by the test: which
// clients it keeps, and how it finds those that vanished.
#include "tools/ambx-bridge/light_server_input.h"

#include "frames/clock.h"
#include "tests/support/bridge_peers.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using ambx::bridge::LightServerInput;
using ambx::bridge::LightServerSettings;
using ambx::test::LightClient;
using namespace std::chrono_literals;

constexpr int64_t second = 1'000'000'000;

// A light server on a free loopback port together with the poller that drives it. The poller is
// declared before the input started on it, so it is destroyed after the input.
struct Server {
    explicit Server(const LightServerSettings &settings) : input(settings)
    {
        const ambx::bridge::Endpoint endpoint{true, {htonl(INADDR_LOOPBACK)}, port};
        EXPECT_TRUE(input.start(endpoint, poller));
    }

    // Runs the server's side until `done` holds, within a bound.
    template <typename Done> bool run_until(Done done)
    {
        // Each round waits about 10 ms at most, which bounds a condition that never holds to
        // roughly ten seconds. The condition is tested again after the loop because the last wait
        // may have fulfilled it.
        for (int round = 0; round < 1000 && !done(); ++round)
            poller.wait_until(ambx::frames::monotonic_ns() + 10'000'000);
        return done();
    }

    bool offers_colours() const
    {
        ambx::bridge::Offer offer;
        for (int slot = 0; slot < input.offer_slots(); ++slot)
            if (input.offer(slot, offer)) return true;
        return false;
    }

    uint16_t port = ambx::test::free_port(SOCK_STREAM);
    ambx::bridge::Poller poller;
    LightServerInput input;
};

TEST(LightServerInputTest, WhichClientsAreKeptAsTimeGoesBy)
{
    struct Case {
        const char *name;
        const char *sent;
        int64_t client_timeout_ns;
        // Time told to the server, not time spent waiting, which is how a whole day fits into the
        // first row.
        int64_t later_ns; // after the client's last byte
        bool kept;
    };
    // A client timeout of 0 means that silence alone never drops a client. The limit for an
    // unfinished line applies even then, as the last two rows show; their text lacks the newline.
    const Case cases[] = {
        {"a quiet client keeps its colours", "set light left rgb 1 0 0\n", 0, 24 * 3600 * second,
         true},
        {"one silent past --client-timeout is dropped", "set light left rgb 1 0 0\n", 30 * second,
         31 * second, false},
        {"one silent within --client-timeout stays", "set light left rgb 1 0 0\n", 30 * second,
         29 * second, true},
        {"a line unfinished past its time is dropped", "set light left rgb 1 0 0", 0,
         LightServerInput::line_time_ns, false},
        {"a line unfinished within its time stays", "set light left rgb 1 0 0", 0,
         LightServerInput::line_time_ns - second, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Server server({c.client_timeout_ns, false});
        LightClient client(server.port);
        ASSERT_TRUE(client.send(c.sent));
        const int64_t last_byte_ns = ambx::frames::monotonic_ns();
        // Only a finished line yields colours to wait for. An unfinished one shows by the deadline
        // it starts, and that is a clear sign because those rows have no client timeout that could
        // set a deadline too.
        const bool whole_line = std::string(c.sent).ends_with('\n');
        ASSERT_TRUE(server.run_until([&] {
            return whole_line ? server.offers_colours()
                              : server.input.next_change_ns() != ambx::frames::never;
        }));
        // The server heard the last byte a little after it was sent.
        const int64_t now_ns = last_byte_ns + c.later_ns + (c.kept ? 0 : second);
        if (!c.kept) {
            EXPECT_LE(server.input.next_change_ns(), now_ns) << "the loop would sleep on";
        }
        // For the row that is dropped after 30 s of silence this says 31 + 1 = 32 s. The row at 29
        // s gets no extra second, since that would take it to its limit of 30 s.
        server.input.advance(now_ns);
        EXPECT_EQ(server.offers_colours(), c.kept && whole_line);
        // The times are limits: 50 ms where no close is expected, and a generous 5 s where one has
        // to arrive.
        EXPECT_EQ(client.closed_by_server(c.kept ? 50ms : 5s), !c.kept);
    }
}

// The keepalive probes of the accepted socket, found by the client's address.
TEST(LightServerInputTest, AVanishedPeerIsFoundWithinAboutAMinute)
{
    Server server({0, false});
    LightClient client(server.port);
    ASSERT_TRUE(client.connected());
    // Both ends of the connection live in this process. The client's own socket has the server's
    // port as its peer, so only the accepted one matches the client's local port. Numbers that are
    // not connected sockets make getpeername fail and are passed over.
    auto accepted = [&client] {
        for (int fd = 3; fd < 1024; ++fd) {
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0 &&
                ntohs(peer.sin_port) == client.local_port())
                return fd;
        }
        return -1;
    };
    int found = -1;
    // The kernel completes the connection before the server accepts it, so the accepted socket
    // exists only once the poller has run.
    server.run_until([&] { return (found = accepted()) >= 0; });
    ASSERT_GE(found, 0) << "no accepted socket";
    auto option = [found](int level, int name) {
        // Stays at -1 if the option cannot be read, so that the checks below fail.
        int value = -1;
        socklen_t size = sizeof value;
        getsockopt(found, level, name, &value, &size);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    // A dead peer is given up after the idle time plus all the unanswered probes. With the usual
    // Linux defaults that is 7200 + 75 * 9 = 7875 s, far above the limit of 90 s.
    const int found_after_s = option(IPPROTO_TCP, TCP_KEEPIDLE) +
                              option(IPPROTO_TCP, TCP_KEEPINTVL) * option(IPPROTO_TCP, TCP_KEEPCNT);
    // If none of the three options could be read, the sum would be -1 + (-1 * -1) = 0, which this
    // refuses.
    EXPECT_GT(found_after_s, 0);
    EXPECT_LE(found_after_s, 90);
}

} // namespace
