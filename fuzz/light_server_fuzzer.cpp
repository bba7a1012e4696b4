// Feeds arbitrary bytes to a light-server session, as a client would send
// them: all at once, and again in pieces of every size from 1 to 16, so that
// lines split anywhere are read too. Each session also answers, and its
// replies are taken a few bytes at a time.
#include "tools/ambx-bridge/light_server_session.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void feed(const char *bytes, size_t size, size_t piece)
{
    ambx::bridge::LightServerSession session;
    for (size_t at = 0; at < size; at += piece) {
        if (!session.consume(std::span(bytes + at, std::min(piece, size - at)))) return;
        session.replies_sent(piece);
        volatile int sink = session.offers_colours() + session.colours()[2].green;
        (void)sink;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    feed(bytes, size, size == 0 ? 1 : size);
    for (size_t piece = 1; piece <= 16; ++piece) feed(bytes, size, piece);
    return 0;
}
