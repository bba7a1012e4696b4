// Feeds arbitrary datagrams from a few senders, one after another, to the
// DDP reader and the frames it assembles, with time going on between them,
// so that the sanitizers see every offset and length written into a
// sender's frame, every push and every sender forgotten and taken anew.
//
// Input: datagrams, each after a byte whose low 3 bits pick the sender and
// whose high 5 the tenths of a second since the one before, and its 2-byte
// big-endian length (the last one takes what is left).
#include "tools/ambx-bridge/ddp/ddp_frames.h"
#include "tools/ambx-bridge/ddp/ddp_packet.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

constexpr int64_t tenth_of_a_second_ns = 100'000'000;

sockaddr_in sender(uint8_t number)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(40000 + number));
    return peer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ambx::bridge::DdpFrames frames({});
    int64_t now_ns = 0;
    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t who = data[at] & 7;
        now_ns += (data[at] >> 3) * tenth_of_a_second_ns;
        const size_t length = std::min<size_t>(data[at + 1] << 8 | data[at + 2], size - at - 3);
        const auto reading = ambx::bridge::read_ddp_packet(std::span(data + at + 3, length));
        at += 3 + length;
        frames.forget_silent(now_ns);
        if (reading.read != ambx::bridge::DdpRead::pixels) continue;
        frames.accept(sender(who), reading.pixels, now_ns);
        for (int slot = 0; slot < ambx::bridge::DdpFrames::most_senders; ++slot) {
            const ambx::bridge::DdpSender *shown = frames.shown(slot);
            if (shown == nullptr) continue;
            volatile uint8_t sink = shown->colours[0].red + shown->colours[4].blue;
            (void)sink;
        }
    }
    return 0;
}
