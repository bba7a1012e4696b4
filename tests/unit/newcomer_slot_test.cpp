// Whom a new light-server connection replaces when every slot is taken.
#include "tools/ambx-bridge/newcomer_slot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ambx::bridge::SlotHolder;

// Holders by what they did; heard_ns says how long they have been silent.
SlotHolder no_hello(int64_t heard_ns) { return {true, false, false, heard_ns}; }
// The fields are whether the slot is taken, whether a hello came, whether colours are offered, and
// when the client was last heard. A smaller time therefore means a longer silence.
SlotHolder greeted(int64_t heard_ns) { return {true, true, false, heard_ns}; }
SlotHolder shown(int64_t heard_ns) { return {true, true, true, heard_ns}; }
SlotHolder colours_without_hello(int64_t heard_ns) { return {true, false, true, heard_ns}; }
// A holder with nothing set counts as a free slot.
const SlotHolder free_slot{};

TEST(NewcomerSlotTest, WhoMakesRoomForANewConnection)
{
    struct Case {
        const char *name;
        std::vector<SlotHolder> slots;
        int taken; // the slot the newcomer gets, -1: refused
    };
    // What a client did counts before its silence: no_hello(7) makes room before greeted(1),
    // although the latter has been silent longer. Time decides only among equals, so of 5, 2 and 9
    // the one heard at 2 goes. Offered colours protect a client even without a hello.
    const Case cases[] = {
        {"a free slot first, whatever else is there", {no_hello(1), free_slot, no_hello(0)}, 1},
        {"the one silent longest of those without a hello",
         {no_hello(5), no_hello(2), no_hello(9)},
         1},
        {"one without a hello before one that said hello", {greeted(1), no_hello(7)}, 1},
        {"of those that said hello, the one silent longest", {greeted(4), greeted(3)}, 1},
        {"never the shown client, however long silent", {shown(0), no_hello(100)}, 1},
        {"never one whose colours are offered", {shown(0), greeted(9)}, 1},
        {"nor one that sent colours without a hello", {colours_without_hello(0), no_hello(3)}, 1},
        {"refused when every client's colours are offered",
         {shown(0), colours_without_hello(2), shown(3)},
         -1},
    };
    for (const Case &c : cases) EXPECT_EQ(ambx::bridge::newcomer_slot(c.slots), c.taken) << c.name;
}

} // namespace
