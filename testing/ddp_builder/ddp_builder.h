// Builds DDP packets the way a sender lays them out, one field at a time,
// for the tests and the fuzzer's seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ambx::test {

struct DdpFields {
    uint8_t version = 1; // bits 7-6 of the flags
    bool timecode = false;
    bool storage = false;
    bool reply = false;
    bool query = false;
    bool push = true;
    uint8_t sequence = 0; // the low 4 bits
    uint8_t data_type = 0x01;
    uint8_t destination = 1;
    uint32_t offset = 0; // in bytes
    std::vector<uint8_t> data;
    // The data length field when it is to say something else than the data's size.
    std::optional<uint16_t> length;
};

std::vector<uint8_t> ddp_packet(const DdpFields &fields);

// One frame of RGB pixels in packets of `pixels_per_packet` (xLights: 480),
// with push on the last one only.
std::vector<std::vector<uint8_t>> ddp_split_frame(const std::vector<uint8_t> &rgb,
                                                  size_t pixels_per_packet);

} // namespace ambx::test
