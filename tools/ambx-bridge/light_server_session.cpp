/*
 * Turns one client's bytes into replies, a priority and colours, without touching a socket.
 * consume() joins pieces into lines, answer() has each line read as a request, and act_on()
 * carries it out; a false on the way ends the connection and stops the lines after it. Replies
 * gather in a buffer until the caller reports through replies_sent() how much went out. Colours
 * land in a staged set, which is copied to the shown one at once or, for a client that syncs, at
 * its sync.
 */
#include "tools/ambx-bridge/light_server_session.h"

#include "tools/ambx-bridge/lights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {
namespace {

// The light-server protocol gives a light's scan area in whole percent of
// the picture: top, bottom, left, right.
int percent(double fraction) { return static_cast<int>(std::lround(fraction * 100)); }

// What clients check before they go on; the ping reply's number is free.
constexpr std::string_view hello_reply = "hello\n";
constexpr std::string_view ping_reply = "ping 1\n";
constexpr std::string_view version_reply = "version 5\n";

uint8_t byte_level(float level) { return static_cast<uint8_t>(std::lround(level * 255.0f)); }

} // namespace

bool LightServerSession::consume(std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const auto end = std::find(bytes.begin(), bytes.end(), '\n');
        const size_t piece = static_cast<size_t>(end - bytes.begin());
        // Checked before the copy, with the line end not counted: 1024 bytes pass, while 1000 held
        // and 30 more do not.
        if (line_count_ + piece > line_limit) return end_because("a line longer than 1024 bytes");
        memcpy(line_ + line_count_, bytes.data(), piece);
        line_count_ += piece;
        if (end == bytes.end()) return true;
        std::string_view line(line_, line_count_);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Reset before the answer, yet the view stays good: line_ is not written again until the
        // next piece is copied.
        line_count_ = 0;
        if (!answer(line)) return false;
        bytes = bytes.subspan(piece + 1);
    }
    return true;
}

bool LightServerSession::consume_end()
{
    if (line_count_ == 0) return true;
    const char line_end = '\n';
    // The missing line end is supplied, so the last line takes the same path as any other.
    return consume(std::span<const char>(&line_end, 1));
}

// Only printable bytes of the line reach the message, and only its start.
bool LightServerSession::end_because(const char *why, std::string_view line)
{
    size_t at = static_cast<size_t>(snprintf(end_reason_, sizeof end_reason_, "%s", why));
    // snprintf() returns the length it wanted, which may exceed the buffer; this check also keeps
    // the writes below inside it. The result is always false, so that callers can return it
    // directly.
    if (line.empty() || at + 4 >= sizeof end_reason_) return false;
    end_reason_[at++] = ':';
    end_reason_[at++] = ' ';
    for (const char c : line) {
        if (at + 1 >= sizeof end_reason_) break;
        end_reason_[at++] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    end_reason_[at] = '\0';
    return false;
}

void LightServerSession::replies_sent(size_t count)
{
    // Bounded, so a count above what is held just empties the buffer. With 10 bytes held and 4
    // sent, the other 6 move to the front, overlapping their old place, hence memmove().
    count = std::min(count, reply_count_);
    memmove(replies_, replies_ + count, reply_count_ - count);
    reply_count_ -= count;
}

bool LightServerSession::offers_colours() const
{
    return has_colours_ && priority_ != light_server_priority_off;
}

bool LightServerSession::answer(std::string_view line)
{
    if (line.find_first_not_of(" \t") == std::string_view::npos) return true;
    const Request request = read_request(line);
    if (request.kind == RequestKind::malformed) return end_because("unknown command", line);
    if (request.kind == RequestKind::bad_number) return end_because("bad number", line);
    return act_on(request);
}

bool LightServerSession::act_on(const Request &request)
{
    switch (request.kind) {
    case RequestKind::hello: greeted_ = true; return reply(hello_reply);
    case RequestKind::ping: return reply(ping_reply);
    case RequestKind::get_version: return reply(version_reply);
    case RequestKind::get_lights: return reply_lights();
    case RequestKind::set_priority: priority_ = request.priority; return true;
    case RequestKind::set_light_rgb: set_light(request); return true;
    case RequestKind::set_light_option: return true;
    case RequestKind::sync:
        syncs_ = true;
        show();
        return true;
    // A wish to leave takes the same path as a fault, with "quit" as its reason.
    case RequestKind::quit: return end_because("quit");
    case RequestKind::bad_number:
    case RequestKind::malformed: return false;
    }
    return false;
}

bool LightServerSession::reply(std::string_view text)
{
    // A text goes in whole or not at all: with 2040 bytes held, the 6 of "hello\n" fit and the 10
    // of "version 5\n" do not.
    if (reply_count_ + text.size() > reply_limit)
        return end_because("replies piled up: the client does not read them");
    memcpy(replies_ + reply_count_, text.data(), text.size());
    reply_count_ += text.size();
    return true;
}

bool LightServerSession::reply_lights()
{
    char text[64];
    snprintf(text, sizeof text, "lights %zu\n", lights.size());
    if (!reply(text)) return false;
    for (const Light &light : lights) {
        const protocol::Region &r = light.region;
        // The name is printed by its length, since a string_view need not end in a null.
        snprintf(text, sizeof text, "light %.*s scan %d %d %d %d\n",
                 static_cast<int>(light.name.size()), light.name.data(), percent(r.y0),
                 percent(r.y1), percent(r.x0), percent(r.x1));
        if (!reply(text)) return false;
    }
    return true;
}

// A name that is none of ours is no fault: a client's own configuration may
// list more lights than this bridge has.
void LightServerSession::set_light(const Request &request)
{
    const auto index = light_index(request.light);
    if (!index) return;
    staged_[*index] = {byte_level(request.rgb[0]), byte_level(request.rgb[1]),
                       byte_level(request.rgb[2])};
    has_colours_ = true;
    if (!syncs_) show();
}

} // namespace ambx::bridge
