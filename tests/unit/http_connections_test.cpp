// Which HTTP connection makes way for a newcomer: only one that waits for a
// request, the one of the newcomer's address that has waited longest when
// that address is at its bound, else the longest waiting of all, and the
// newcomer itself when no other may go.
#include "tools/ambx-bridge/http_connections.h"

#include <gtest/gtest.h>

#include <vector>

namespace ambx::bridge {
namespace {

constexpr int none = -1;
constexpr int newcomer = -2;

struct Earlier {
    uint8_t address;
    bool busy = false;
    int64_t request_ended_ns = 0; // 0: none yet; else waiting since then
};

struct MakeWayCase {
    const char *name;
    std::vector<Earlier> earlier; // opened at 1, 2, 3 ... ns
    uint8_t from;                 // the newcomer's address, opened at 100 ns
    int leaves;                   // an index into `earlier`, none or newcomer
};

PeerAddress address(uint8_t last)
{
    PeerAddress peer;
    peer.bytes = {127, 0, 0, last};
    return peer;
}

TEST(ConnectionBookTest, OnlyAWaitingConnectionMakesWay)
{
    // Four places, two for each address.
    const MakeWayCase cases[] = {
        {"room for all", {{1}, {2}, {2}}, 1, none},
        {"the address's longest waiting", {{1}, {2}, {2}}, 2, 1},
        {"of the newcomer's address only", {{2}, {1}, {1}}, 1, 1},
        {"never one busy with a request", {{1, true}, {1}}, 1, 1},
        {"the newcomer when its address is busy", {{1, true}, {1, true}, {2}}, 1, newcomer},
        {"waiting since its last request", {{1, false, 50}, {1}}, 1, 1},
        {"the longest waiting of all at the cap", {{1}, {2}, {3, false, 50}, {4}}, 5, 0},
        {"of all, skipping the busy", {{1, true}, {2}, {3}, {4}}, 5, 1},
        {"the newcomer when all are busy",
         {{1, true}, {2, true}, {3, true}, {4, true}},
         5,
         newcomer},
    };
    for (const MakeWayCase &c : cases) {
        ConnectionBook book(4, 2);
        std::vector<ConnectionBook::Place *> places;
        ConnectionBook::Place *leaving = nullptr;
        int64_t now_ns = 0;
        for (const Earlier &e : c.earlier) {
            ConnectionBook::Place &place = book.open(address(e.address), 0, ++now_ns, leaving);
            ASSERT_EQ(leaving, nullptr) << c.name << ": the set-up made one leave";
            if (e.busy || e.request_ended_ns != 0) ConnectionBook::begin_request(place);
            if (e.request_ended_ns != 0) ConnectionBook::end_request(place, e.request_ended_ns);
            places.push_back(&place);
        }
        ConnectionBook::Place &fresh = book.open(address(c.from), 0, 100, leaving);
        const ConnectionBook::Place *expected = c.leaves == none       ? nullptr
                                                : c.leaves == newcomer ? &fresh
                                                                       : places[c.leaves];
        EXPECT_EQ(leaving, expected) << c.name;
    }
}

// One that was told to leave no longer counts, so that the next newcomer
// does not send a second one away for the same place.
TEST(ConnectionBookTest, OneThatLeavesIsNotCountedTwice)
{
    ConnectionBook book(4, 2);
    ConnectionBook::Place *leaving = nullptr;
    const ConnectionBook::Place &first = book.open(address(1), 0, 1, leaving);
    book.open(address(1), 0, 2, leaving);
    book.open(address(1), 0, 3, leaving);
    ASSERT_EQ(leaving, &first);
    book.open(address(2), 0, 4, leaving);
    EXPECT_EQ(leaving, nullptr);
    book.open(address(3), 0, 5, leaving);
    EXPECT_EQ(leaving, nullptr);
}

} // namespace
} // namespace ambx::bridge
