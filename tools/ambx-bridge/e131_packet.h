// One E1.31 (streaming ACN) data packet, read from the bytes of a datagram.
// Every layer's length and vector is checked: a packet that is wrong in any of
// them is dropped whole, since a sender that gets one field wrong cannot be
// trusted with the slots either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ambx::bridge {

constexpr uint16_t e131_port = 5568;
constexpr size_t e131_header_size = 126; // up to and with the start code
constexpr size_t e131_most_slots = 512;
constexpr size_t e131_largest_packet = e131_header_size + e131_most_slots;
constexpr size_t e131_name_size = 64;

enum class E131Fault {
    none,
    size,          // shorter than a header or longer than 512 slots
    root_layer,    // preamble, identifier, flags, length or vector
    framing_layer, // flags, length, vector, priority or universe
    dmp_layer,     // flags, length, vector, address type, first address, increment or count
};

struct E131Packet {
    std::array<uint8_t, 16> cid{};
    std::span<const uint8_t> name; // 64 bytes of UTF-8, NUL padded, not always terminated
    uint8_t priority = 0;          // 0-200, higher wins
    uint8_t sequence = 0;
    bool sequenced = true; // false: the sender numbers no packets (Art-Net's 0), none is late
    bool preview = false;
    bool terminated = false;
    uint16_t universe = 0;
    uint8_t start_code = 0;         // 0: the slots are levels; anything else is other data
    std::span<const uint8_t> slots; // channel 1 first
};

struct E131Reading {
    E131Fault fault = E131Fault::size;
    E131Packet packet;
};

// The packet's fields point into `datagram`, which must outlive them.
E131Reading read_e131_packet(std::span<const uint8_t> datagram);

// The sequence rule: a packet whose number is not ahead of the last one by
// more than -20 (as a signed 8-bit difference) is late or a repeat.
constexpr bool e131_sequence_is_late(uint8_t last, uint8_t next)
{
    const int8_t difference = static_cast<int8_t>(static_cast<uint8_t>(next - last));
    return difference <= 0 && difference > -20;
}

} // namespace ambx::bridge
