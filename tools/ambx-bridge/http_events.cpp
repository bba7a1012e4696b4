/*
 * Feeds MHD's pull-style responses from a list of streams. The publisher's notice only raises
 * changed_; advance later renders the state once into latest_ and raises version_, and a stream
 * finds by its own version that it is behind when MHD next reads from it. next_bytes suspends a
 * stream that has nothing to send, and advance or end_all resumes it, after which the caller must
 * run MHD.
 */
#include "tools/ambx-bridge/http_events.h"

#include "frames/clock.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/state_json.h"

#include <algorithm>
#include <cstring>

namespace ambx::bridge {
namespace {

std::string event_of(const HubState &state, int64_t now_ns)
{
    return "data: " + state_json(state, now_ns) + "\n\n";
}

// What MHD asks for at a time; an event larger than this goes in parts.
constexpr size_t block_size = 4096;

} // namespace

MHD_Response *EventStreams::open(MHD_Connection *connection, int64_t now_ns)
{
    // The list keeps an element's address fixed, and MHD holds that address as the callbacks'
    // argument until close erases the element.
    Stream &stream = streams_.emplace_back();
    stream.owner = this;
    stream.connection = connection;
    stream.pending = event_of(publisher_.state(), now_ns);
    stream.version = version_;
    stream.last_write_ns = now_ns;
    MHD_Response *response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, block_size, &read, &stream, &close);
    // MHD made no response, so it will not call close for this stream.
    if (response == nullptr) streams_.pop_back();
    return response;
}

ssize_t EventStreams::read(void *stream, uint64_t, char *buffer, size_t size)
{
    Stream &own = *static_cast<Stream *>(stream);
    return own.owner->next_bytes(own, buffer, size);
}

void EventStreams::close(void *stream)
{
    EventStreams &owner = *static_cast<Stream *>(stream)->owner;
    owner.streams_.remove_if([stream](const Stream &s) { return &s == stream; });
}

ssize_t EventStreams::next_bytes(Stream &stream, char *buffer, size_t size)
{
    const int64_t now_ns = frames::monotonic_ns();
    if (ending_) return MHD_CONTENT_READER_END_OF_STREAM;
    if (stream.sent == stream.pending.size() && !start_next_event(stream, now_ns)) {
        // A suspended connection is not read again until it is resumed; returning 0 without this
        // would have MHD ask over and over.
        MHD_suspend_connection(stream.connection);
        stream.suspended = true;
        return 0;
    }
    const size_t count = std::min(size, stream.pending.size() - stream.sent);
    memcpy(buffer, stream.pending.data() + stream.sent, count);
    stream.sent += count;
    stream.last_write_ns = now_ns;
    return static_cast<ssize_t>(count);
}

bool EventStreams::start_next_event(Stream &stream, int64_t now_ns)
{
    // A stream at version 3 when version_ is 6 takes latest_ once and skips 4 and 5.
    if (stream.version != version_) {
        stream.pending = latest_;
        stream.version = version_;
    } else if (now_ns - stream.last_write_ns >= keep_alive_ns) {
        stream.pending = ":\n\n";
    } else {
        return false;
    }
    stream.sent = 0;
    return true;
}

bool EventStreams::advance(int64_t now_ns)
{
    // open renders the current state itself, so a change with nobody listening needs no event.
    if (streams_.empty()) {
        changed_ = false;
        return false;
    }
    // A change 10 ms after the last event stays flagged and goes out 30 ms later at the earliest.
    const bool new_event = changed_ && now_ns - last_event_ns_ >= shortest_gap_ns;
    if (new_event) {
        latest_ = event_of(publisher_.state(), now_ns);
        ++version_;
        last_event_ns_ = now_ns;
        changed_ = false;
    }
    bool woken = false;
    for (Stream &stream : streams_) {
        if (!stream.suspended) continue;
        if (!new_event && now_ns - stream.last_write_ns < keep_alive_ns) continue;
        stream.suspended = false;
        MHD_resume_connection(stream.connection);
        woken = true;
    }
    return woken;
}

bool EventStreams::end_all()
{
    // Set before any resume, since next_bytes tests it before it looks for something to send.
    ending_ = true;
    bool woken = false;
    for (Stream &stream : streams_) {
        if (!stream.suspended) continue;
        stream.suspended = false;
        MHD_resume_connection(stream.connection);
        woken = true;
    }
    return woken;
}

int64_t EventStreams::next_change_ns() const
{
    if (streams_.empty()) return frames::never;
    int64_t next = changed_ ? last_event_ns_ + shortest_gap_ns : frames::never;
    for (const Stream &stream : streams_)
        if (stream.suspended) next = std::min(next, stream.last_write_ns + keep_alive_ns);
    return next;
}

} // namespace ambx::bridge
