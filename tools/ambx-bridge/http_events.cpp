/*
 * Streams the hub's state to HTTP clients as server-sent events. MHD pulls bytes through
 * next_bytes, which suspends a connection that has nothing to send; advance builds a new event or
 * finds a keep-alive due, and resumes it. A version number tells each stream whether it has the
 * latest event. Nothing here takes a lock, so the callbacks and the other methods must not run at
 * the same time.
 */
#include "tools/ambx-bridge/http_events.h"

#include "frames/clock.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/state_json.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace ambx::bridge {
namespace {

// The JSON must stay on one line, because a line break would end the data field early.
std::string event_of(const HubState &state, int64_t now_ns)
{
    return "data: " + state_json(state, now_ns) + "\n\n";
}

// What MHD asks for at a time; an event larger than this goes in parts.
constexpr size_t block_size = 4096;

int socket_of(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    // With -1 the ioctl in unread_bytes fails and counts as nothing unread.
    return info != nullptr ? info->connect_fd : -1;
}

// The bytes sent that the client has not acknowledged.
int unread_bytes(int fd)
{
    int queued = 0;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

// Closed with a reset, the unread bytes are thrown away at once rather than
// kept until the client reads them or the kernel gives up on it.
void drop_unread(int fd)
{
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

} // namespace

MHD_Response *EventStreams::open(MHD_Connection *connection, int64_t now_ns)
{
    // MHD keeps this stream's address until it calls close, so the entry must not move in the
    // meantime.
    Stream &stream = streams_.emplace_back();
    stream.owner = this;
    stream.connection = connection;
    // A new client gets the current state at once, without waiting for a change.
    stream.pending = event_of(publisher_.state(), now_ns);
    stream.version = version_;
    stream.last_write_ns = now_ns;
    MHD_Response *response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, block_size, &read, &stream, &close);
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
    // Tested first, so a stream ends even in the middle of an event.
    if (ending_) return MHD_CONTENT_READER_END_OF_STREAM;
    if (stream.sent == stream.pending.size()) {
        if (!start_next_event(stream, now_ns)) {
            // Returning 0 without suspending would make MHD ask again at once, in a busy loop. The
            // flag tells advance and end_all which connections to resume.
            MHD_suspend_connection(stream.connection);
            stream.suspended = true;
            return 0;
        }
        const int fd = socket_of(stream.connection);
        // Checked only between events: a client that has stopped reading is cut off before more is
        // queued for it.
        if (unread_bytes(fd) > most_unread_bytes) {
            drop_unread(fd);
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
    }
    // Asked for 4096 bytes at a time, an event of 5000 goes out as 4096 and then 904.
    const size_t count = std::min(size, stream.pending.size() - stream.sent);
    memcpy(buffer, stream.pending.data() + stream.sent, count);
    stream.sent += count;
    stream.last_write_ns = now_ns;
    return static_cast<ssize_t>(count);
}

bool EventStreams::start_next_event(Stream &stream, int64_t now_ns)
{
    if (stream.version != version_) {
        // A stream at version 3 when version_ is 5 gets only the latest event; the one between is
        // skipped.
        stream.pending = latest_;
        stream.version = version_;
    } else if (now_ns - stream.last_write_ns >= keep_alive_ns) {
        // A line that starts with a colon is a comment in an event stream, which clients ignore.
        stream.pending = ":\n\n";
    } else {
        return false;
    }
    stream.sent = 0;
    return true;
}

bool EventStreams::advance(int64_t now_ns)
{
    if (streams_.empty()) {
        // The change can be dropped, since open reads the state afresh for the next client.
        changed_ = false;
        return false;
    }
    // Changes within the gap are gathered: changed_ stays set, and next_change_ns gives the time
    // when one event covers them all.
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
    // Set before any resume, so that a woken stream finds it and ends. A suspended one would never
    // be asked for bytes again.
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
    // Streams that are not suspended need no deadline, as MHD asks them for bytes itself.
    for (const Stream &stream : streams_)
        if (stream.suspended) next = std::min(next, stream.last_write_ns + keep_alive_ns);
    return next;
}

} // namespace ambx::bridge
