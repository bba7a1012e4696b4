// Feeds arbitrary datagrams to the Art-Net packet reader, the ArtDmx it
// accepts to one receiver's senders and the short names of its poll replies
// to their names, and answers each poll, so that the sanitizers see every
// byte read and every sender kept, named and lost.
//
// Input: datagrams one after another, each a 1-byte sender (the low bits of
// its address and port), a 2-byte big-endian length and then that many bytes
// (fewer if the input ends); they arrive 300 ms apart, so that senders also
// fall silent.
#include "tools/ambx-bridge/artnet/artnet_packet.h"
#include "tools/ambx-bridge/artnet/artnet_senders.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr int64_t apart_ns = 300'000'000;
    ambx::bridge::ArtnetSenders senders(0, 1);
    int64_t now_ns = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        sockaddr_in sender{};
        sender.sin_addr.s_addr = htonl(0x0A000000u | (data[at] & 0x0F));
        sender.sin_port = htons(6454 + (data[at] >> 4));
        const size_t length = std::min<size_t>(data[at + 1] << 8 | data[at + 2], size - at - 3);
        at += 3;
        const auto reading = ambx::bridge::read_artnet_packet(std::span(data + at, length));
        at += length;
        now_ns += apart_ns;
        senders.forget_silent(now_ns);
        if (reading.fault != ambx::bridge::ArtnetFault::none) continue;
        if (reading.kind == ambx::bridge::ArtnetKind::dmx)
            senders.accept_dmx(reading.dmx, sender, now_ns);
        if (reading.kind == ambx::bridge::ArtnetKind::poll_reply)
            senders.learn_name(sender.sin_addr, reading.short_name);
        if (reading.kind == ambx::bridge::ArtnetKind::poll) {
            const auto reply = ambx::bridge::artnet_poll_reply({sender.sin_addr, 0x7FFF, "a", "b"});
            volatile uint8_t sink = reply[200];
            (void)sink;
        }
        char text[160];
        senders.describe_winner(text, sizeof text);
        if (const auto *winner = senders.winner()) {
            volatile uint8_t sink = winner->colours[4].blue + static_cast<uint8_t>(text[0]);
            (void)sink;
        }
    }
    return 0;
}
