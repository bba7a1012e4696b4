// Feeds arbitrary datagrams to the E1.31 packet reader, and the packets it
// accepts to one receiver's table of sources, so that the sanitizers see
// every byte read and every source kept, lost and terminated.
//
// Input: datagrams one after another, each a 2-byte big-endian length and
// then that many bytes (fewer if the input ends); they arrive 300 ms apart,
// so that sources also fall silent.
#include "tools/ambx-bridge/e131_packet.h"
#include "tools/ambx-bridge/e131_sources.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr int64_t apart_ns = 300'000'000;
    ambx::bridge::E131Sources sources(1, 1);
    int64_t now_ns = 0;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at] << 8 | data[at + 1], size - at - 2);
        at += 2;
        const auto reading = ambx::bridge::read_e131_packet(std::span(data + at, length));
        at += length;
        now_ns += apart_ns;
        sources.forget_silent(now_ns);
        if (reading.fault == ambx::bridge::E131Fault::none)
            sources.accept_packet(reading.packet, now_ns);
        if (const auto *winner = sources.winner()) {
            volatile uint8_t sink = winner->colours[4].blue + static_cast<uint8_t>(winner->name[0]);
            (void)sink;
        }
    }
    return 0;
}
