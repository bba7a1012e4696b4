// Builds E1.31 data packets the way a sender lays them out, one field at a
// time, for the tests, the fuzzers' seeds and the bench.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ambx::test {

struct E131Fields {
    uint8_t cid_byte = 0xC1; // all 16 bytes of the sender's CID
    std::string name = "test sender";
    uint8_t priority = 100;
    uint8_t sequence = 0;
    bool preview = false;
    bool terminated = false;
    uint16_t universe = 1;
    uint8_t start_code = 0;
    std::vector<uint8_t> slots = std::vector<uint8_t>(15);
};

std::vector<uint8_t> e131_packet(const E131Fields &fields);

// Five triplets as the 15 slots from channel 1.
std::vector<uint8_t> five_colours(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);

} // namespace ambx::test
